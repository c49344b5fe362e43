#pragma once
// The code block: the fixed 360-byte image of the record table that goes
// into a code file, its slots and its bytes. ScrittoreCodice
// (code/scrittore_codice.h) makes the blocks.

#include <array>
#include <cstddef>
#include <cstdint>

#include "code/codice.h"

namespace pelvaro {

inline constexpr std::size_t kByteSlot = 12;
inline constexpr std::size_t kByteBlocco = kByteSlot * kRecordTabella;  // 360
inline constexpr std::uint8_t kByteFine = 0xFE;   // ends a save-mode file
inline constexpr std::uint8_t kRiempitivo = 0xFF; // fills unused slots

// The last four bytes of a slot for every value: "-" and its three decimal
// digits.
inline constexpr auto kCodaSlot = [] {
  std::array<std::array<std::uint8_t, 4>, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    t[v] = {static_cast<std::uint8_t>('-'), static_cast<std::uint8_t>('0' + v / 100),
            static_cast<std::uint8_t>('0' + v / 10 % 10), static_cast<std::uint8_t>('0' + v % 10)};
  return t;
}();

}  // namespace pelvaro
