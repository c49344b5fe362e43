#include "applica/comando.h"

namespace pelvaro {
namespace {

Comando sbagliato(std::string sbaglio) {
  Comando c;
  c.sbaglio = std::move(sbaglio);
  return c;
}

bool aiuto_o_versione(const std::string& a) { return a == "--help" || a == "-h" || a == "--version"; }

}  // namespace

Comando leggi_comando(const std::vector<std::string>& argomenti) {
  if (argomenti.size() == 1 && aiuto_o_versione(argomenti[0])) {
    Comando c;
    c.azione = argomenti[0] == "--version" ? Azione::versione : Azione::aiuto;
    return c;
  }
  bool elenco = false;
  std::vector<std::string> nomi;
  bool opzioni = true;
  for (const std::string& a : argomenti) {
    if (opzioni && a == "--") {
      opzioni = false;
    } else if (opzioni && a == "--elenca") {
      elenco = true;
    } else if (opzioni && aiuto_o_versione(a)) {
      return sbagliato("'" + a + "' va usato da solo");
    } else if (opzioni && a.size() > 1 && a[0] == '-') {
      return sbagliato("opzione sconosciuta '" + a + "'");
    } else {
      nomi.push_back(a);
    }
  }
  Comando c;
  if (elenco) {
    if (nomi.size() != 1) return sbagliato("--elenca vuole un solo file del codice");
    c.azione = Azione::elenca;
    c.codice = nomi[0];
    return c;
  }
  if (nomi.size() != 2) return sbagliato("servono due nomi: il file del codice e il file da correggere");
  c.azione = Azione::applica;
  c.codice = nomi[0];
  c.bersaglio = nomi[1];
  return c;
}

}  // namespace pelvaro
