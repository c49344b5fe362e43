#pragma once
// The digits of a position in a code record: base 62, "0".."9", "a".."z",
// "A".."Z" for 0..61. One table each way for the writer, the reader of code
// files and the viewer's positions, so they cannot disagree.

#include <array>
#include <cstdint>

namespace pelvaro {

// The digit character of each value 0..61.
inline constexpr char kCifre62[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The value of every byte as a base-62 digit, -1 for a byte that is none.
inline constexpr std::array<std::int8_t, 256> kValoriCifre62 = [] {
  std::array<std::int8_t, 256> valori{};
  valori.fill(-1);
  for (int v = 0; v < 62; ++v) valori[static_cast<std::uint8_t>(kCifre62[v])] = static_cast<std::int8_t>(v);
  return valori;
}();

// The value 0..61 of a base-62 digit character, or -1.
constexpr int cifra62(std::uint8_t c) { return kValoriCifre62[c]; }

}  // namespace pelvaro
