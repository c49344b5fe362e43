/*
 * Hands the table's block, or the single end byte, to the file's write, keeping no state between
 * calls.
 */
#include "code/salvafile.h"

#include "code/scrittore_codice.h"

namespace pelvaro {

void salvafile(const Codice& tabella, AtomicFile& file3) {
  const auto dati = ScrittoreCodice::blocco(tabella);
  file3.write(dati.data(), dati.size());
}

void scrivi_fine(AtomicFile& file3) { file3.write(&kByteFine, 1); }

}  // namespace pelvaro
