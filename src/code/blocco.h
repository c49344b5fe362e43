#pragma once
// The code block: the fixed 360-byte image of the record table that goes
// into a code file. Only builds the bytes; the caller writes them.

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

// Slots 0..codattuale-1: "-", the seven digits most significant first, "-",
// the value as three decimal digits. Remaining slots: twelve kRiempitivo.
// codattuale is expected in 0..30; anything outside is clamped to that range.
std::array<std::uint8_t, kByteBlocco> blocco(const Codice& tabella);

// The record whose slot blocco writes as these twelve bytes, with its value
// given: the inverse of blocco for one slot.
inline Record record_dello_slot(const std::uint8_t* slot, std::uint8_t valore) {
  Record record;
  for (std::size_t k = 0; k < 7; ++k) record.byte[k] = slot[7 - k];
  record.byte[7] = valore;
  return record;
}

}  // namespace pelvaro
