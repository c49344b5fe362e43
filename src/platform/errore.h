#pragma once
// Why an operation failed: one cause, and the system's errno beside it when
// the system said why.

#include <string>

namespace pelvaro {

enum class Causa {
  nessuna,
  sistema,        // numero holds the errno
  non_ordinario,  // the name leads to a FIFO, a device, a socket
  cambiato,       // the file changed while it was in use
  accorciato,     // the file ended before the bytes expected
  troppo_grande,  // the file is past the size the program takes for it
  byte_nullo,     // a text holds a NUL byte, which no argument can hold
};

struct Errore {
  Causa causa = Causa::nessuna;
  int numero = 0;  // errno, when causa is Causa::sistema

  static constexpr Errore di_sistema(int numero) { return Errore{Causa::sistema, numero}; }
  constexpr explicit operator bool() const { return causa != Causa::nessuna; }
  bool operator==(const Errore&) const = default;
};

}  // namespace pelvaro
