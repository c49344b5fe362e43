#pragma once
// The correction code as shown on screen in print mode.

#include <string>

#include "code/codice.h"

namespace pelvaro {

// Records 0..codattuale-1 joined by "-", each as its position in base 62
// without leading "0" digits, "-", and its value in decimal: "g8-65-id2-255".
// No trailing line feed. codattuale outside 0..30 is clamped to that range.
std::string elenco(const Codice& tabella);

}  // namespace pelvaro
