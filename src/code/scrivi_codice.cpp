/*
 * Writes the table as one fixed-size block, and the end byte; callers empty the table.
 */
#include "code/scrivi_codice.h"

#include "code/salvafile.h"

namespace pelvaro {

void salvafile(const Codice& tabella, OutputFile& file3) {
  const auto dati = blocco(tabella);
  file3.write(dati.data(), dati.size());
}

void scrivifine(OutputFile& file3) { file3.write(&kByteFine, 1); }

}  // namespace pelvaro
