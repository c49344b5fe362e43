#pragma once
// One whole run, from the start-up to the final report.

#include <string>
#include <vector>

#include "driver/confronto.h"
#include "platform/console.h"

namespace pelvaro {

// The arguments after the program's name; the exit status. The comparison
// engine can be swapped, so it can be checked against a plain per-byte loop.
int esegui(const std::vector<std::string>& argomenti, Console& console, Motore motore = confronta);

}  // namespace pelvaro
