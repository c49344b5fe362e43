#pragma once
// Puts corrections into the target in ascending order, a run at a time:
// one read and one write of the span from the first to the last of a run.

#include <cstdint>
#include <vector>

#include "code/lettore_codice.h"
#include "platform/errore.h"
#include "platform/target_file.h"

namespace pelvaro {

// A run covers at most kFinestra bytes, and its corrections lie at most
// kSalto apart, so that it touches no page of the file that holds none of
// them: a sparse target stays sparse, and no more is dirtied than
// single-byte writes would dirty.
inline constexpr std::uint64_t kFinestra = 64 * 1024;
inline constexpr std::uint64_t kSalto = 4096;

// True when c, the next correction in ascending order, cannot join the
// run that holds corsa (not empty).
inline bool fuori_corsa(const std::vector<Correzione>& corsa, const Correzione& c) {
  return c.posizione - corsa.front().posizione >= kFinestra || c.posizione - corsa.back().posizione > kSalto;
}

class Scrittore {
 public:
  explicit Scrittore(TargetFile& bersaglio);

  // Takes the next correction; writes the run before it when c cannot join
  // it. The first read or write that failed, if any.
  Errore aggiungi(const Correzione& c);
  // Writes the run still pending.
  Errore svuota();

 private:
  TargetFile& bersaglio_;
  std::vector<Correzione> attesa_;
  std::vector<std::uint8_t> finestra_;
};

}  // namespace pelvaro
