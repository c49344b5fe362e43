#include "pelvaro/opzioni.h"

namespace pelvaro {

RigaComando leggi_opzioni(const std::vector<std::string>& argomenti) {
  RigaComando riga;
  std::size_t i = 0;
  const auto sconosciuta = [&riga](std::string testo) {
    riga.richiesta = Richiesta::sconosciuta;
    riga.sconosciuta = std::move(testo);
    return riga;
  };
  for (; i < argomenti.size(); ++i) {
    const std::string& a = argomenti[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;  // the first name; "-" is a name too
    if (a[1] == '-') {
      if (a == "--senza-fermate") {
        riga.opzioni.senza_fermate = true;
      } else if (a == "--esito") {
        riga.opzioni.esito = true;
      } else if (a == "--albero") {
        riga.opzioni.albero = true;
      } else if (a == "--help") {
        riga.richiesta = Richiesta::aiuto;
      } else if (a == "--version") {
        if (riga.richiesta != Richiesta::aiuto) riga.richiesta = Richiesta::versione;
      } else {
        return sconosciuta(a);
      }
      continue;
    }
    // Short forms, one letter each, and several behind one dash.
    for (std::size_t k = 1; k < a.size(); ++k) {
      switch (a[k]) {
        case 's': riga.opzioni.senza_fermate = true; break;
        case 'e': riga.opzioni.esito = true; break;
        case 'a': riga.opzioni.albero = true; break;
        case 'h': riga.richiesta = Richiesta::aiuto; break;
        default: return sconosciuta(a.size() == 2 ? a : std::string{'-', a[k]});
      }
    }
  }
  riga.nomi.assign(argomenti.begin() + static_cast<std::ptrdiff_t>(i), argomenti.end());
  return riga;
}

}  // namespace pelvaro
