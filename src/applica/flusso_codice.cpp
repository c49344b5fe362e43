#include "applica/flusso_codice.h"

#include <span>

#include "code/blocco.h"

namespace pelvaro {

FlussoCodice::FlussoCodice(FileSystem& file_system, std::uint64_t limite, std::size_t pezzo)
    : file_(file_system), lettore_(limite), pezzo_(pezzo) {
  correzioni_.reserve(pezzo / kByteSlot + 1);
}

Errore FlussoCodice::apri(const std::string& percorso) { return file_.open(percorso); }

bool FlussoCodice::riempi() {
  correzioni_.clear();
  indice_ = 0;
  while (!finito_) {
    const long long n = file_.read(pezzo_.data(), pezzo_.size());
    if (n < 0) {
      errore_ = file_.error();
      finito_ = true;
      break;
    }
    if (n == 0) {
      lettore_.termina();
      finito_ = true;
      break;
    }
    lettore_.alimenta(std::span(pezzo_.data(), static_cast<std::size_t>(n)), correzioni_);
    if (lettore_.guasto()) finito_ = true;
    if (!correzioni_.empty()) return true;
  }
  return !correzioni_.empty();
}

}  // namespace pelvaro
