#pragma once
// A fault that ends a comparison early.

#include "platform/errore.h"

namespace pelvaro {

enum class QualeFile { primo, secondo };

// Which file and why.
struct ErroreConfronto {
  QualeFile file = QualeFile::primo;
  Errore errore;
  bool operator==(const ErroreConfronto&) const = default;
};

}  // namespace pelvaro
