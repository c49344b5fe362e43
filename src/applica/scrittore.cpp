#include "applica/scrittore.h"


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
  const std::size_t lunghezza = attesa_.back().posizione - attesa_.front().posizione + 1;
  // Read first, even for one byte: a write past the end would lengthen a
  // target that shrank, where the read says so. A run that holds its
  // bytes already is not written again.
  Errore e = bersaglio_.read_at(inizio, finestra_.data(), lunghezza);
  bool cambia = false;
  if (!e) {
    for (const Correzione& c : attesa_) {
      std::uint8_t& b = finestra_[c.posizione - 1 - inizio];
      cambia = cambia || b != c.valore;
      b = c.valore;
    }
    if (cambia) {
      cominciato_ = true;
      e = bersaglio_.write_at(inizio, finestra_.data(), lunghezza);
      scritto_ = scritto_ || !e;
    }
  }
  attesa_.clear();
  return e;
}

}  // namespace pelvaro
