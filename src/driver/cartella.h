#pragma once
// Directory mode: every ordinary file of the first directory compared with
// the file of the same name in the second, one code file each.

#include <string>

#include "driver/run.h"

namespace pelvaro {

enum class Prossima { Finito, Pronta, Errore };

// Sets up the first pair: 0 when it is open, 1 when the run must end (its
// message already shown).
int primacoppia(Run& run);

// Opens the current pair's code file; false when it cannot be created (the
// message already shown).
bool apricodicecoppia(Run& run);

// Winds up the pair just compared: its code file, and the state set back.
// False when its code file could not be written (the message already shown).
bool chiudicoppia(Run& run);

Prossima prossimacoppia(Run& run);

// The code file name of an entry: up to and including its first dot, then
// "ccc"; a name without a dot gets ".ccc".
std::string nomecodice(const std::string& voce);

}  // namespace pelvaro
