#pragma once

#include "applica/comando.h"
#include "platform/file_system.h"

namespace pelvaro {

// Azione::applica: puts the code into the target. The code is checked
// whole, and the target read at its positions, before the first byte is
// written; it is checked again as it is applied. A code the target holds
// already is not written again. With comando.annulla, the undo code is
// whole and on the disk before the first byte of the target changes; an
// undo code of this code and target that exists already (a run stopped
// half way) is kept and the apply completed.
// Azione::verifica: counts the records the target holds already and those
// it does not; writes nothing.
// The exit status: 0; 1 after a message (verifica: 1 when records are
// missing, 2 after a message).
int applica(const Comando& comando, FileSystem& file_system);

}  // namespace pelvaro
