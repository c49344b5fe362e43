#pragma once
// One whole run, from the start-up to the final report.

#include <string>
#include <vector>

#include "platform/console.h"

namespace pelvaro {

// The arguments after the program's name; the exit status.
int esegui(const std::vector<std::string>& argomenti, Console& console);

}  // namespace pelvaro
