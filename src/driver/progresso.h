#pragma once
// The progress screen: title, the red box with its grey track, the
// percentage, the difference counter and the time estimate.

#include <cstdint>

#include "driver/run.h"

namespace pelvaro {

inline constexpr std::int64_t kIntervalloCampione = 4'000'000;

void disegnaschermo(Run& run);

// Size of the pair's first file divided by 100.
void impostapasso(Run& run);

// Percentage shown at a position, bounded to 0..100 and defined for files
// under 100 bytes.
std::int64_t percentuale(std::uint64_t grandezza, std::uint64_t passo, std::int64_t posizione);

// First position after posizione at which the shown percentage changes, or
// INT64_MAX when it cannot change any more.
std::int64_t prossimo_cambio(const Run& run);

// The per-pass update, made after the reads and before the comparison.
void aggiornaprogresso(Run& run);

// A time sample: the estimate on row 7.
void stimatempo(Run& run);

// The counter line is drawn lazily: many differences can fall between two
// frames, and only the last value can ever be seen.
void scrividiff(Run& run);

// The track and the percentage made ready for another file.
void ridisegnatraccia(Run& run);

}  // namespace pelvaro
