#pragma once
// One whole run, from the start-up to the final report.

#include <string>
#include <vector>

#include "pelvaro/confronto.h"
#include "pelvaro/opzioni.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace pelvaro {

// The names (options taken out) and what the options ask; the exit status:
// 0 after the final report, 1 for an early end, or with opzioni.esito 0
// equal, 1 different (two sizes that differ too, early end though it is), 2
// for every other early end and every comparison cut short.
// The comparison engine can be swapped, so it can be checked against a
// plain per-byte loop.
int esegui(const std::vector<std::string>& argomenti, Console& console, const Opzioni& opzioni,
           FileSystem& file_system, Motore motore = confronta);
// The same on the operating system's own file system.
int esegui(const std::vector<std::string>& argomenti, Console& console, const Opzioni& opzioni,
           Motore motore = confronta);
int esegui(const std::vector<std::string>& argomenti, Console& console, Motore motore = confronta);

// A response file that could not be taken: its message on the cleared
// screen, as the start-up shows its own. The run ends early.
void risposta_illeggibile(const ResponseFileError& errore, Console& console);

}  // namespace pelvaro
