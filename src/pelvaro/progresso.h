#pragma once
// The progress screen: title, the red box with its grey track, the
// percentage, the difference counter and the time estimate.

#include <cstdint>

#include "pelvaro/esecuzione.h"

namespace pelvaro {

inline constexpr std::int64_t kIntervalloCampione = 4'000'000;

// The longest estimate shown, in seconds, and the last column of row 7 that
// its text can reach: the minutes template, 50 cells without its numbers,
// from column 3, with every digit of the minutes and two of the seconds.
inline constexpr std::int64_t kStimaMassima = 1'000'000'000'000'000;
constexpr int cifre(std::int64_t n) { return n < 10 ? 1 : 1 + cifre(n / 10); }
inline constexpr int kUltimaColonnaStima = 3 + 50 + cifre(kStimaMassima / 60) + 2 - 1;

void disegnaschermo(Esecuzione& es);

// Size of the pair's first file divided by 100.
void imposta_passo(Esecuzione& es);

// Percentage shown at a position, bounded to 0..100 and defined for files
// under 100 bytes.
std::int64_t percentuale(std::uint64_t grandezza, std::uint64_t passo, std::int64_t posizione);

// First position after posizione at which the shown percentage changes, or
// INT64_MAX when it cannot change any more.
std::int64_t prossimo_cambio(const Esecuzione& es);

// The per-pass update, made after the reads and before the comparison.
void aggiornaprogresso(Esecuzione& es);

// The counter catches up with the differences found: what the first of
// any run of passes does.
void raggiungi_diff(StatoEsecuzione& st);

// A time sample: the estimate on row 7.
void stimatempo(Esecuzione& es);

// The counter line is drawn lazily: many differences can fall between two
// frames, and only the last value can ever be seen.
void scrivi_diff(Esecuzione& es);

// The track and the percentage made ready for another file.
void ridisegna_traccia(Esecuzione& es);

}  // namespace pelvaro
