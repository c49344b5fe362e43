#pragma once
// The files layer still reports an int (errno or one of its negative
// codes); pelvaro-applica speaks Errore from the first call on.

#include "platform/errore.h"
#include "platform/files.h"
#include "platform/target_file.h"

namespace pelvaro {

constexpr Errore errore_di(int codice) {
  switch (codice) {
    case 0: return Errore{};
    case kErrNonOrdinario: return Errore{Causa::non_ordinario, 0};
    case kErrFileAccorciato: return Errore{Causa::accorciato, 0};
    default: return Errore::di_sistema(codice);
  }
}

}  // namespace pelvaro
