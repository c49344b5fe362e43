#pragma once
// Writing the correction code to a code file.

#include "code/codice.h"
#include "platform/atomic_file.h"
#include "platform/background_writer.h"

namespace pelvaro {

// One code block from the table, at the stream's current end. The table is
// left as it is: callers empty it when the run needs that.
void salvafile(const Codice& tabella, AtomicFile& file3);
// The same through the thread that writes file3 while the comparison goes on.
void salvafile(const Codice& tabella, BackgroundWriter& file3);

// The byte that ends a save-mode code file.
void scrivi_fine(AtomicFile& file3);

}  // namespace pelvaro
