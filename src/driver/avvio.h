#pragma once
// The start-up: argument count, print-mode question, file or directory,
// opening the files and the size check.

#include <optional>

#include "driver/run.h"

namespace pelvaro {

// Exit status when the run ends during the start-up; nothing when the
// comparison can begin.
std::optional<int> avvio(Run& run);

// The size report for two names of different sizes, through the console.
void rapporto_grandezze(Run& run, const std::string& nome1, std::uint64_t grandezza1,
                        const std::string& nome2, std::uint64_t grandezza2);

// The question's key loop: true on Enter, false on Esc (or when no key can come).
bool domanda_stampa(Run& run);

}  // namespace pelvaro
