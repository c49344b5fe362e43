/*
 * Gathers records into a run and fetches the run with one read, so the caller must end with
 * svuota() or the last run is never read.
 */
#include "applica/lettore_bersaglio.h"

#include "applica/corsa.h"

namespace pelvaro {

LettoreBersaglio::LettoreBersaglio(TargetFile& bersaglio) : bersaglio_(bersaglio) {
  attesa_.reserve(kFinestra);
  finestra_.resize(kFinestra);
}

Errore LettoreBersaglio::aggiungi(const Correzione& c, std::vector<Lettura>& uscita) {
  if (!attesa_.empty() && fuori_corsa(attesa_, c)) {
    if (const Errore e = svuota(uscita)) return e;
  }
  attesa_.push_back(c);
  return {};
}

Errore LettoreBersaglio::svuota(std::vector<Lettura>& uscita) {
  if (attesa_.empty()) return {};
  // Positions count from 1: a run of 10 and 12 reads 3 bytes at offset 9 and uses finestra_[0] and
  // finestra_[2].
  const std::uint64_t inizio = attesa_.front().posizione - 1;
  const std::size_t lunghezza = attesa_.back().posizione - attesa_.front().posizione + 1;
  const Errore e = bersaglio_.read_at(inizio, finestra_.data(), lunghezza);
  if (!e) {
    for (const Correzione& c : attesa_) uscita.push_back({c, finestra_[c.posizione - 1 - inizio]});
  }
  // The run is dropped even when the read failed.
  attesa_.clear();
  return e;
}

}  // namespace pelvaro
