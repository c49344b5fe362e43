#pragma once
// The start-up: argument count, print-mode question, file or directory,
// opening the files and the size check.

#include <optional>

#include "driver/run.h"

namespace pelvaro {

// Exit status when the run ends during the start-up; nothing when the
// comparison can begin.
std::optional<int> avvio(Run& run);

// The size check of the current pair: false after the size report (sizes
// that differ) or a message (a first file past the code's range).
bool grandezzeuguali(Run& run);

// The question's key loop: true on Enter, false on Esc (or when no key can come).
bool domanda_stampa(Run& run);

}  // namespace pelvaro
