#pragma once
// Directory mode: every ordinary file of the first directory compared with
// the file of the same name in the second, one code file each.

#include <string>

#include "pelvaro/esecuzione.h"
#include "platform/esito.h"

namespace pelvaro {

// Sets up and opens the first pair; ends the run (its message shown) when
// there is none or it cannot be opened.
Esito primacoppia(Esecuzione& es);

// Creates the current pair's code file; ends the run when it cannot be
// created (the message shown).
Esito crea_codice_coppia(Esecuzione& es);

// Winds up the pair just compared: its code file, and the state set back.
// Ends the run when its code file could not be written (the message shown,
// the file discarded).
Esito chiudicoppia(Esecuzione& es);

// Moves to the next entry of the first directory: false when there is none.
bool altra_coppia(Esecuzione& es);

// Opens the pair of the entry just found; ends the run (its message shown)
// when its second file is missing, the sizes differ, or it cannot be opened.
Esito prossimacoppia(Esecuzione& es);

// The code file name of an entry: up to and including its first dot, then
// "ccc"; a name without a dot gets ".ccc".
std::string nome_file_codice(const std::string& voce);

}  // namespace pelvaro
