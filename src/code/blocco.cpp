#include "code/blocco.h"

#include <algorithm>

namespace pelvaro {
namespace {

// The three decimal digits of every byte value: a full code writes one per
// record, millions of them.
constexpr auto kDecimali = [] {
  std::array<std::array<std::uint8_t, 3>, 256> t{};
  for (unsigned v = 0; v < 256; ++v)
    t[v] = {static_cast<std::uint8_t>('0' + v / 100), static_cast<std::uint8_t>('0' + v / 10 % 10),
            static_cast<std::uint8_t>('0' + v % 10)};
  return t;
}();

}  // namespace

std::array<std::uint8_t, kByteBlocco> blocco(const Codice& tabella) {
  std::array<std::uint8_t, kByteBlocco> out;
  const int n = std::clamp(tabella.codattuale, 0, kRecordTabella);
  for (int r = 0; r < n; ++r) {
    const Record& record = tabella.codice[static_cast<std::size_t>(r)];
    std::uint8_t* slot = out.data() + kByteSlot * static_cast<std::size_t>(r);
    slot[0] = '-';
    for (std::size_t k = 0; k < 7; ++k) slot[1 + k] = record.byte[6 - k];
    slot[8] = '-';
    const auto& cifre = kDecimali[record.byte[7]];
    slot[9] = cifre[0];
    slot[10] = cifre[1];
    slot[11] = cifre[2];
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(kByteSlot * static_cast<std::size_t>(n)), out.end(), kRiempitivo);
  return out;
}

}  // namespace pelvaro
