#pragma once
// The comparison loop of one pair of files.

#include "driver/run.h"

namespace pelvaro {

// Size of each file's block.
inline constexpr std::size_t kByteLettura = 256 * 1024;

// The clock is read (and the keys looked at) at the first pass and then
// every this many, whichever way the bytes in between were compared.
inline constexpr std::int64_t kPassoTasti = 64 * 1024;

// Readies the blocks and the clock for a new pair.
void iniziaconfronto(Run& run);

// Compares until the inputs end, the user ends it, or (print mode) the
// table fills. Every effect is that of one pass per byte pair, but runs of
// equal bytes with nothing to show are skipped a block at a time.
void confronta(Run& run);

// One pass over the next byte pair, with every step of the per-byte loop.
void passosingolo(Run& run);

}  // namespace pelvaro
