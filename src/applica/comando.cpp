#include "applica/comando.h"

#include <cstddef>
#include <string_view>

namespace pelvaro {
namespace {

bool aiuto_o_versione(const std::string& a) { return a == "--help" || a == "-h" || a == "--version"; }

// The first such word ends the options: from there on every word is a name.
// "-" alone is a name too.
bool nome(const std::string& a) { return a.size() < 2 || a[0] != '-'; }

constexpr std::string_view kAnnulla = "--annulla";

}  // namespace

Comando leggi_comando(const std::vector<std::string>& argomenti) {
  Comando c;
  if (argomenti.size() == 1 && aiuto_o_versione(argomenti[0])) {
    c.azione = argomenti[0] == "--version" ? Azione::versione : Azione::aiuto;
    return c;
  }
  // Whether --verifica is given decides the status of every mistake, so
  // it is looked for first.
  for (std::size_t i = 0; i < argomenti.size() && argomenti[i] != "--" && !nome(argomenti[i]); ++i) {
    if (argomenti[i] == "--verifica") c.stato_sbaglio = 2;
    if (argomenti[i] == kAnnulla) ++i;  // its value, whatever it looks like
  }
  auto sbagliato = [&c](std::string sbaglio) {
    c.azione = Azione::sbagliata;
    c.sbaglio = std::move(sbaglio);
    return c;
  };

  bool elenco = false;
  bool verifica = false;
  bool annulla = false;
  bool subito = false;
  std::size_t i = 0;
  for (; i < argomenti.size(); ++i) {
    const std::string& a = argomenti[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (nome(a)) break;
    if (a == "--elenca") {
      elenco = true;
    } else if (a == "--verifica") {
      verifica = true;
    } else if (a == "--subito") {
      subito = true;
    } else if (a == "--albero") {
      c.albero = true;
    } else if (a == kAnnulla || a.starts_with(std::string(kAnnulla) + "=")) {
      if (annulla) return sbagliato("--annulla va dato una volta sola");
      if (a.size() > kAnnulla.size()) {
        c.annulla = a.substr(kAnnulla.size() + 1);
      } else if (i + 1 < argomenti.size()) {
        c.annulla = argomenti[++i];
      }
      if (c.annulla.empty()) return sbagliato("--annulla vuole il nome del file di annullamento");
      annulla = true;
    } else if (aiuto_o_versione(a)) {
      return sbagliato("'" + a + "' va usato da solo");
    } else {
      return sbagliato("opzione sconosciuta '" + a + "'");
    }
  }
  const std::vector<std::string> nomi(argomenti.begin() + static_cast<std::ptrdiff_t>(i), argomenti.end());
  if (elenco && (verifica || annulla || subito)) {
    return sbagliato(std::string("--elenca non va insieme a ") +
                     (verifica ? "--verifica" : annulla ? "--annulla" : "--subito"));
  }
  if (verifica && annulla) return sbagliato("--verifica non va insieme a --annulla");
  if (elenco) {
    if (nomi.size() != 1) return sbagliato("--elenca vuole un solo file del codice");
    c.azione = Azione::elenca;
    c.codice = nomi[0];
    return c;
  }
  if (nomi.size() != 2) return sbagliato("servono due nomi: il file del codice e il file da correggere");
  c.azione = verifica ? Azione::verifica : Azione::applica;
  c.subito = subito;
  c.codice = nomi[0];
  c.bersaglio = nomi[1];
  return c;
}

}  // namespace pelvaro
