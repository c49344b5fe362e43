#include "pelvaro/opzioni.h"

#include <array>

#include "platform/options.h"
#include "platform/lingua.h"

namespace pelvaro {
namespace {

enum : int { kSenzaFermate = 256, kEsito, kSilenzioso, kProgresso, kAlbero, kAiuto, kVersione };

constexpr std::array<OptionSpec, 7> kOpzioni{{
    {"senza-fermate", 's', false, kSenzaFermate},
    {"esito", 'e', false, kEsito},
    {"silenzioso", 'q', false, kSilenzioso},
    {"progresso", 0, false, kProgresso},
    {"albero", 'a', false, kAlbero},
    {"help", 'h', false, kAiuto},
    {"version", 0, false, kVersione},
}};

}  // namespace

RigaComando leggi_opzioni(const std::vector<std::string>& argomenti) {
  const ParsedOptions lette = parse_options(argomenti, kOpzioni);
  RigaComando riga;
  riga.opzioni.silenzioso = lette.has(kSilenzioso);
  // Quiet is there for the status: it gives the one comparison tools give.
  riga.opzioni.esito = lette.has(kEsito) || riga.opzioni.silenzioso;
  // Quiet shows no question, so it cannot stop at one either.
  riga.opzioni.senza_fermate = lette.has(kSenzaFermate) || riga.opzioni.silenzioso;
  riga.opzioni.progresso = lette.has(kProgresso);
  riga.opzioni.albero = lette.has(kAlbero);
  if (lette.error) {
    riga.richiesta = Richiesta::sbagliata;
    riga.sbaglio = option_error_text(*lette.error);
    return riga;
  }
  if (lette.has(kAiuto)) {
    riga.richiesta = Richiesta::aiuto;
    return riga;
  }
  if (lette.has(kVersione)) {
    riga.richiesta = Richiesta::versione;
    return riga;
  }
  // Four names or more are print mode, as they have always been; but a
  // script that gives options gets its mistake said (an unquoted name that
  // split in two would otherwise save nothing and exit as a result).
  if (!lette.options.empty() && lette.names.size() > 3) {
    riga.richiesta = Richiesta::sbagliata;
    riga.sbaglio = tr("troppi nomi (") + std::to_string(lette.names.size()) +
                   std::string(tr("): con le opzioni ne vanno al massimo tre, PRIMO SECONDO [CODICE]"));
    return riga;
  }
  riga.nomi = lette.names;
  return riga;
}

}  // namespace pelvaro
