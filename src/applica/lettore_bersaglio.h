#pragma once
// Reads the target's bytes at the positions of a code, a run at a time
// (the same runs as the writer's: see kFinestra), so that a scattered code
// costs one read per run and a dense one a read per window.

#include <cstdint>
#include <vector>

#include "code/lettore_codice.h"
#include "platform/errore.h"
#include "platform/target_file.h"

namespace pelvaro {

// A record of the code and what the target holds at its position now.
struct Lettura {
  Correzione correzione;
  std::uint8_t attuale = 0;
};

class LettoreBersaglio {
 public:
  explicit LettoreBersaglio(TargetFile& bersaglio);

  // Takes the next record in ascending order; when it cannot join the run
  // before it, that run is read and its records go to uscita, in order.
  Errore aggiungi(const Correzione& c, std::vector<Lettura>& uscita);
  // Reads the run still pending.
  Errore svuota(std::vector<Lettura>& uscita);

 private:
  TargetFile& bersaglio_;
  std::vector<Correzione> attesa_;
  std::vector<std::uint8_t> finestra_;
};

}  // namespace pelvaro
