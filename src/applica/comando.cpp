#include "applica/comando.h"

#include <array>

#include "platform/options.h"
#include "platform/lingua.h"

namespace pelvaro {
namespace {

// The ids start at 256, above any one-byte character such as the 'h' of --help.
enum : int { kElenca = 256, kVerifica, kAnnulla, kSubito, kAlbero, kAiuto, kVersione, kDispositivo };

constexpr std::array<OptionSpec, 8> kOpzioni{{
    {"elenca", 0, false, kElenca},
    {"verifica", 0, false, kVerifica},
    {"annulla", 0, true, kAnnulla},
    {"subito", 0, false, kSubito},
    {"albero", 0, false, kAlbero},
    {"help", 'h', false, kAiuto},
    {"version", 0, false, kVersione},
    {"dispositivo", 0, false, kDispositivo},
}};

}  // namespace

Comando leggi_comando(const std::vector<std::string>& argomenti) {
  const ParsedOptions lette = parse_options(argomenti, kOpzioni);
  Comando c;
  // Whether --verifica is given decides the status of every mistake.
  c.stato_sbaglio = stato_uscita::guaio(lette.has(kVerifica));
  auto sbagliato = [&c](std::string sbaglio) {
    c.azione = Azione::sbagliata;
    c.sbaglio = std::move(sbaglio);
    return c;
  };
  if (lette.error) {
    if (lette.error->kind == OptionError::Kind::missing_value && lette.error->option == "--annulla") {
      return sbagliato(tr("--annulla vuole il nome del file di annullamento"));
    }
    return sbagliato(option_error_text(*lette.error));
  }
  for (const auto& [id, nome] : {std::pair{kAiuto, "--help"}, std::pair{kVersione, "--version"}}) {
    if (!lette.has(id)) continue;
    if (argomenti.size() != 1) return sbagliato(std::string("'") + nome + tr("' va usato da solo"));
    c.azione = id == kAiuto ? Azione::aiuto : Azione::versione;
    return c;
  }

  int annullamenti = 0;
  for (const GivenOption& o : lette.options) {
    if (o.id != kAnnulla) continue;
    if (++annullamenti > 1) return sbagliato(tr("--annulla va dato una volta sola"));
    if (o.value.empty()) return sbagliato(tr("--annulla vuole il nome del file di annullamento"));
    c.annulla = o.value;
  }
  const bool elenco = lette.has(kElenca);
  const bool verifica = lette.has(kVerifica);
  const bool annulla = annullamenti > 0;
  const bool subito = lette.has(kSubito);
  c.albero = lette.has(kAlbero);
  c.dispositivo = lette.has(kDispositivo);
  const std::vector<std::string>& nomi = lette.names;
  if (c.dispositivo && (elenco || c.albero)) {
    return sbagliato(std::string(tr("--dispositivo non va insieme a ")) + (elenco ? "--elenca" : "--albero"));
  }
  if (elenco && (verifica || annulla || subito)) {
    return sbagliato(std::string(tr("--elenca non va insieme a ")) +
                     (verifica ? "--verifica" : annulla ? "--annulla" : "--subito"));
  }
  if (verifica && annulla) return sbagliato(tr("--verifica non va insieme a --annulla"));
  if (elenco) {
    if (nomi.size() != 1) return sbagliato(tr("--elenca vuole un solo file del codice"));
    c.azione = Azione::elenca;
    c.codice = nomi[0];
    return c;
  }
  if (nomi.size() != 2) return sbagliato(tr("servono due nomi: il file del codice e il file da correggere"));
  c.azione = verifica ? Azione::verifica : Azione::applica;
  c.subito = subito;
  c.codice = nomi[0];
  c.bersaglio = nomi[1];
  return c;
}

}  // namespace pelvaro
