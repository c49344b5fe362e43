#pragma once
// Why an operation failed: one cause, and the system's errno beside it when
// the system said why.

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace pelvaro {

enum class Causa {
  nessuna,
  sistema,        // numero holds the errno
  non_ordinario,  // the name leads to a FIFO, a device, a socket
  cambiato,       // the file changed while it was in use
  accorciato,     // the file ended before the bytes expected
  troppo_grande,  // the file is past the size the program takes for it
  byte_nullo,     // a text holds a NUL byte, which no argument can hold
  non_trovato,    // a search found nothing it admits, and the system said no more
  interrotto,     // the user ended it before it was done
  collegamento_altrui,  // a link someone else planted in a shared directory, not followed
};

struct [[nodiscard]] Errore {
  Causa causa = Causa::nessuna;
  int numero = 0;  // errno, when causa is Causa::sistema

  static constexpr Errore di_sistema(int numero) { return Errore{Causa::sistema, numero}; }
  constexpr explicit operator bool() const { return causa != Causa::nessuna; }
  bool operator==(const Errore&) const = default;
};

// What a step gives: its value, or why there is none. Either one or the
// other, never both; an Errore given must say something (not Causa::nessuna).
template <class T>
class [[nodiscard]] Ottenuto {
 public:
  Ottenuto(T valore) : valore_(std::move(valore)) {}  // NOLINT: a value is what is normally given back
  Ottenuto(Errore errore) : errore_(errore) {}        // NOLINT: and so is an error

  explicit operator bool() const { return valore_.has_value(); }
  // The value, which must be there: a caller looks at bool first. Reading
  // an error's value stops a build with asserts at the read.
  T& operator*() { return *valore(); }
  const T& operator*() const { return *valore(); }
  T* operator->() { return valore(); }
  const T* operator->() const { return valore(); }
  // Why there is no value; Causa::nessuna when there is one.
  const Errore& errore() const { return errore_; }

 private:
  T* valore() {
    assert(valore_.has_value() && "the value of an error read");
    return &*valore_;
  }
  const T* valore() const {
    assert(valore_.has_value() && "the value of an error read");
    return &*valore_;
  }

  std::optional<T> valore_;
  Errore errore_;
};

}  // namespace pelvaro
