#pragma once
// The text attributes the program paints with, one name each.

namespace pelvaro {

inline constexpr int kCiano = 3;         // messages, results, the progress figures
inline constexpr int kRosso = 4;         // the box, the question, "I file sono diversi!"
inline constexpr int kGrigio = 7;        // a name shown after a result
inline constexpr int kGrigioScuro = 8;   // the empty track
inline constexpr int kRossoChiaro = 12;  // the title

}  // namespace pelvaro
