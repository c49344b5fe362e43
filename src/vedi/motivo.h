#pragma once
// The Italian reason for an error, as the messages give it (CP437 text).

#include <string>

#include "platform/errore.h"

namespace pelvaro {

std::string motivo(const Errore& e);

}  // namespace pelvaro
