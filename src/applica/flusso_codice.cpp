/*
 * Reads a code file piece by piece and decodes each piece into a queue that prossima() empties
 * before it asks riempi() for more. Digests recorded in one pass can be demanded in a later one.
 * Both passes must cut the file into the same pieces, because digests are compared by index.
 */
#include "applica/flusso_codice.h"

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
    // Runs at the end of the file too, where an empty piece reveals missing ones: with 3 digests
    // expected and 2 pieces read, 2 == 3 fails.
    if (!impronta_giusta(std::span(pezzo_.data(), static_cast<std::size_t>(n)))) {
      cambiato_ = true;
      finito_ = true;
      break;
    }
    if (n == 0) {
      lettore_.termina();
      finito_ = true;
      break;
    }
    lettore_.alimenta(std::span(pezzo_.data(), static_cast<std::size_t>(n)), correzioni_);
    // Records decoded ahead of the fault are still returned; the next call finds finito_ set and
    // gives false.
    if (lettore_.guasto()) finito_ = true;
    if (!correzioni_.empty()) return true;
  }
  return !correzioni_.empty();
}

bool FlussoCodice::impronta_giusta(std::span<const std::uint8_t> letti) {
  if (impronta_ == nullptr) return true;
  if (attese_ == nullptr) {
    if (!letti.empty()) impronte_.push_back(impronta_->di(letti));
    return true;
  }
  if (letti.empty()) return pezzi_ == attese_->size();
  return pezzi_ < attese_->size() && (*attese_)[pezzi_++] == impronta_->di(letti);
}

}  // namespace pelvaro
