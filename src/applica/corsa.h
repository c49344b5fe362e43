#pragma once
// The run window shared by the writer and the reader of the target: the
// corrections of a run are read, and written, as one span of the file.

#include <cstdint>
#include <vector>

#include "code/lettore_codice.h"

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

}  // namespace pelvaro
