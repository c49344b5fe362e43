#pragma once
// The end of a save: the table's block and the end byte, as the program has
// always written them; the block is ScrittoreCodice's.

#include "code/codice.h"
#include "platform/atomic_file.h"

namespace pelvaro {

// One code block from the table, at the stream's current end. The table is
// left as it is: callers empty it when the run needs that.
void salvafile(const Codice& tabella, AtomicFile& file3);

// The byte that ends a save-mode code file.
void scrivi_fine(AtomicFile& file3);

}  // namespace pelvaro
