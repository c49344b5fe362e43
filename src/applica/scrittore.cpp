#include "applica/scrittore.h"

#include "applica/errore_di.h"

namespace pelvaro {

Scrittore::Scrittore(TargetFile& bersaglio) : bersaglio_(bersaglio) {
  attesa_.reserve(kFinestra);
  finestra_.resize(kFinestra);
}

Errore Scrittore::aggiungi(const Correzione& c) {
  if (!attesa_.empty() && fuori_corsa(attesa_, c)) {
    if (const Errore e = svuota()) return e;
  }
  attesa_.push_back(c);
  return {};
}

Errore Scrittore::svuota() {
  if (attesa_.empty()) return {};
  const std::uint64_t inizio = attesa_.front().posizione - 1;
  int e = 0;
  if (attesa_.size() == 1) {
    // A run of one is written alone: nothing to read around it.
    e = bersaglio_.write_at(inizio, &attesa_.front().valore, 1);
  } else {
    const std::size_t lunghezza = attesa_.back().posizione - attesa_.front().posizione + 1;
    e = bersaglio_.read_at(inizio, finestra_.data(), lunghezza);
    if (e == 0) {
      for (const Correzione& c : attesa_) finestra_[c.posizione - 1 - inizio] = c.valore;
      e = bersaglio_.write_at(inizio, finestra_.data(), lunghezza);
    }
  }
  attesa_.clear();
  return errore_di(e);
}

}  // namespace pelvaro
