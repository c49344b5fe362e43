#pragma once
// The undo code: for every position of a code, the byte the target holds
// there before the code is applied, written as a save-mode code file (full
// blocks, the last block, the end byte) that appears under its name only
// once it is whole and on the disk.

#include <string>

#include "code/codice.h"
#include "code/lettore_codice.h"
#include "platform/atomic_file.h"
#include "platform/errore.h"
#include "platform/file_system.h"

namespace pelvaro {

class Annullamento {
 public:
  explicit Annullamento(FileSystem& file_system = real_file_system()) : file_(file_system) {}

  // Nothing appears under nome before conferma().
  Errore apri(const std::string& nome, AtomicFile::Holding holding = AtomicFile::Holding::unnamed_if_possible);

  // The next record, in ascending order of position.
  void aggiungi(const Correzione& record);

  // The last block and the end byte; then the file takes its name, synced
  // with its directory. EEXIST when the name was taken meanwhile.
  Errore conferma();

 private:
  AtomicFile file_;
  Codice tabella_;
};

}  // namespace pelvaro
