#include "code/blocco.h"

#include <algorithm>

namespace pelvaro {

std::array<std::uint8_t, kByteBlocco> blocco(const Codice& tabella) {
  std::array<std::uint8_t, kByteBlocco> out{};
  out.fill(kRiempitivo);
  const int n = std::clamp(tabella.codattuale, 0, kRecordTabella);
  for (int r = 0; r < n; ++r) {
    const Record& record = tabella.codice[static_cast<std::size_t>(r)];
    std::uint8_t* slot = out.data() + kByteSlot * static_cast<std::size_t>(r);
    slot[0] = '-';
    for (std::size_t k = 0; k < 7; ++k) slot[1 + k] = record.byte[6 - k];
    slot[8] = '-';
    const unsigned v = record.byte[7];
    slot[9] = static_cast<std::uint8_t>('0' + (v / 100) % 10);
    slot[10] = static_cast<std::uint8_t>('0' + (v / 10) % 10);
    slot[11] = static_cast<std::uint8_t>('0' + v % 10);
  }
  return out;
}

}  // namespace pelvaro
