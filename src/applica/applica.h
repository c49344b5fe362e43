#pragma once

#include <functional>
#include <optional>

#include "applica/comando.h"
#include "platform/file_system.h"
#include "platform/files.h"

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
// What the apply of a tree asks of each file's apply: the target must be
// the file its check saw (`bersaglio`, compared once it is open, before
// anything is read or written), and `prima_di_scrivere`, when given, is
// called once the undo code is on the disk and before the first byte of
// the target changes; false from it (it said why) ends the apply with
// nothing changed.
struct Vincoli {
  std::optional<FileIdentity> bersaglio;
  std::function<bool()> prima_di_scrivere;
};

int applica(const Comando& comando, FileSystem& file_system, const Vincoli& vincoli = {});

}  // namespace pelvaro
