/*
 * Picks the message by cause: a system error is looked up by its own number, and even no error has
 * a text.
 */
#include "vedi/motivo.h"

#include "platform/files.h"

namespace pelvaro {

std::string motivo(const Errore& e) {
  switch (e.causa) {
    case Causa::non_ordinario: return motivo_errore(kErrNonOrdinario);
    case Causa::sistema: return motivo_errore(e.numero);
    case Causa::accorciato: return "il file si \x8A accorciato";
    case Causa::cambiato: return "il file \x8A cambiato";
    case Causa::nessuna: break;
  }
  return "nessun errore";
}

}  // namespace pelvaro
