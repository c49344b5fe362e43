#pragma once
// Puts corrections into the target in ascending order, a run at a time
// (see corsa.h): one read and at most one write of the span from the first
// to the last of a run.

#include <vector>

#include "applica/corsa.h"
#include "code/lettore_codice.h"
#include "platform/errore.h"
#include "platform/target_file.h"

namespace pelvaro {

class Scrittore {
 public:
  explicit Scrittore(TargetFile& bersaglio);

  // Takes the next correction; writes the run before it when c cannot join
  // it. The first read or write that failed, if any.
  Errore aggiungi(const Correzione& c);
  // Writes the run still pending.
  Errore svuota();
  // Whether a write was begun on the target, even one that failed (it may
  // have written part), and whether one was done to its end.
  bool cominciato() const { return cominciato_; }
  bool scritto() const { return scritto_; }

 private:
  TargetFile& bersaglio_;
  std::vector<Correzione> attesa_;
  std::vector<std::uint8_t> finestra_;
  bool cominciato_ = false;
  bool scritto_ = false;
};

}  // namespace pelvaro
