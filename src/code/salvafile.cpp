#include "code/salvafile.h"

#include "code/blocco.h"

namespace pelvaro {

void salvafile(const Codice& tabella, AtomicFile& file3) {
  const auto dati = blocco(tabella);
  file3.write(dati.data(), dati.size());
}

void salvafile(const Codice& tabella, BackgroundWriter& file3) {
  const auto dati = blocco(tabella);
  file3.write(dati.data(), dati.size());
}

void scrivi_fine(AtomicFile& file3) { file3.write(&kByteFine, 1); }

}  // namespace pelvaro
