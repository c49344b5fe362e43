#pragma once

#include <string>

namespace pelvaro {

// Puts the code of the file codice into the file bersaglio. The code is
// checked whole before the first byte is written, and checked again as it
// is applied. The exit status: 0, or 1 after a message.
int applica(const std::string& codice, const std::string& bersaglio);

}  // namespace pelvaro
