/*
 * Checks a code file from end to end when it is opened, then finds corrections in it by position,
 * reading single slots from the file instead of keeping them in memory. apri has to succeed first,
 * since it sets the block count the searches run on. They bisect over the blocks, then walk the
 * slots of one. An empty result means either no such record or a failed read, and guasto_ tells
 * which.
 */
#include "vedi/file_codice.h"

#include <array>
#include <vector>

#include "code/blocco.h"
#include "code/lettore_codice.h"
#include "platform/files.h"
#include "platform/lingua.h"

namespace pelvaro {
namespace {


}  // namespace

std::string FileCodice::apri(const std::string& nome, std::uint64_t limite) {
  nome_ = nome;
  if (const Errore e = file_.open(nome)) return motivo_errore(e);
  LettoreCodice lettore(limite);
  std::vector<std::uint8_t> pezzo(kPezzoCodice);
  std::vector<Correzione> correzioni;
  for (std::uint64_t offset = 0; offset < file_.size() && !lettore.guasto();) {
    const ReadResult r = file_.read_at(offset, pezzo.data(), pezzo.size());
    if (r.error) return tr("lettura non riuscita: ") + motivo_errore(r.error);
    // This pass checks and counts; decoded corrections are dropped piece by piece, so memory does
    // not grow with the file.
    correzioni.clear();
    lettore.alimenta(std::span(pezzo.data(), r.count), correzioni);
    offset += r.count;
  }
  lettore.termina();
  // Asked after termina, so that a fault found at the end of the input is reported too.
  if (const auto& g = lettore.guasto()) return tr("byte ") + std::to_string(g->offset) + ": " + descrizione(*g, tr);
  blocchi_ = lettore.blocchi();
  record_ = lettore.record_letti();
  regolare_ = blocchi_ == 0 || record_ >= (blocchi_ - 1) * kRecordTabella;
  return {};
}

std::optional<std::uint64_t> FileCodice::numero(const RecordTrovato& r) const {
  if (!regolare_) return std::nullopt;
  return r.slot + 1;
}

std::optional<RecordTrovato> FileCodice::slot(std::uint64_t s) {
  std::array<std::uint8_t, kByteSlot> b{};
  const ReadResult r = file_.read_at(s * kByteSlot, b.data(), b.size());
  if (r.error || r.count != b.size()) {
    guasto_ = tr("lettura non riuscita: ") + motivo_errore(r.error ? r.error : Errore{Causa::accorciato, 0});
    return std::nullopt;
  }
  // The same reader decodes the one slot, as if it began a block: a record
  // or a filler, or a fault if the file is no longer what was checked.
  LettoreCodice lettore;
  std::vector<Correzione> letti;
  lettore.alimenta(b, letti);
  if (lettore.guasto()) {
    guasto_ = tr("il file \x8A cambiato dopo il controllo");
    return std::nullopt;
  }
  if (letti.empty()) return std::nullopt;  // a filler
  return RecordTrovato{letti.front(), s};
}

std::optional<RecordTrovato> FileCodice::primo_da(std::uint64_t k) {
  for (; k < blocchi_; ++k) {
    if (auto r = slot(k * kRecordTabella)) return r;
    // A filler leads on to the next block, a fault ends the search.
    if (!guasto_.empty()) return std::nullopt;
  }
  return std::nullopt;
}

// Counts the blocks whose first record lies before p, or at p too with compreso, by bisection;
// positions must rise through the file. With first records at 10, 50 and 90 and p = 50, it gives 2
// with compreso and 1 without.
std::uint64_t FileCodice::blocchi_fino(std::uint64_t p, bool compreso) {
  std::uint64_t basso = 0, alto = blocchi_;  // the answer lies in [basso, alto]
  while (basso < alto) {
    const std::uint64_t medio = basso + (alto - basso) / 2;
    const auto r = primo_da(medio);
    const bool dentro = r && (compreso ? r->correzione.posizione <= p : r->correzione.posizione < p);
    if (dentro) {
      basso = medio + 1;
    } else {
      alto = medio;
    }
  }
  return basso;
}

std::optional<RecordTrovato> FileCodice::dopo(std::uint64_t p) {
  const std::uint64_t c = blocchi_fino(p, true);
  if (c == 0) return primo_da(0);
  const std::uint64_t k = c - 1;
  for (std::uint64_t s = k * kRecordTabella; s < (k + 1) * kRecordTabella; ++s) {
    const auto r = slot(s);
    if (!r) break;
    if (r->correzione.posizione > p) return r;
  }
  if (!guasto_.empty()) return std::nullopt;
  // Block k + 1 was not counted, so its first record is already past p.
  return primo_da(k + 1);
}

std::optional<RecordTrovato> FileCodice::prima_di(std::uint64_t p) {
  const std::uint64_t c = blocchi_fino(p, false);
  if (c == 0) return std::nullopt;
  const std::uint64_t k = c - 1;
  std::optional<RecordTrovato> ultimo;
  for (std::uint64_t s = k * kRecordTabella; s < (k + 1) * kRecordTabella; ++s) {
    auto r = slot(s);
    if (!r || r->correzione.posizione >= p) break;
    ultimo = r;
  }
  return ultimo;
}

std::optional<RecordTrovato> FileCodice::a(std::uint64_t p) {
  // At 0, p - 1 would wrap round to the largest value.
  if (p == 0) return std::nullopt;
  auto r = dopo(p - 1);
  if (r && r->correzione.posizione == p) return r;
  return std::nullopt;
}

}  // namespace pelvaro
