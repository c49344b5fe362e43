#pragma once
// The undo code: for every position of a code, the byte the target holds
// there before the code is applied, written as a save-mode code file (full
// blocks, the last block, the end byte) that appears under its name only
// once it is whole and on the disk.

#include <string>

#include "code/codice.h"
#include "code/lettore_codice.h"
#include "platform/committed_file.h"
#include "platform/errore.h"

namespace pelvaro {

class Annullamento {
 public:
  // Nothing appears under nome before conferma().
  Errore apri(const std::string& nome, CommittedFile::Holding holding = CommittedFile::Holding::unnamed_if_possible);

  // The next record, in ascending order of position.
  void aggiungi(const Correzione& record);

  // The last block and the end byte; then the file takes its name, synced
  // with its directory. EEXIST when the name was taken meanwhile.
  Errore conferma();

 private:
  CommittedFile file_;
  Codice tabella_;
};

}  // namespace pelvaro
