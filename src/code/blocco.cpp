/*
 * Builds the 360-byte image of a record table: the records held fill slots from the front, and the
 * slots after them are filler.
 */
#include "code/blocco.h"

#include <algorithm>

namespace pelvaro {

std::array<std::uint8_t, kByteBlocco> blocco(const Codice& tabella) {
  std::array<std::uint8_t, kByteBlocco> out;
  const int n = std::clamp(tabella.codattuale, 0, kRecordTabella);
  for (int r = 0; r < n; ++r) {
    const Record& record = tabella.codice[static_cast<std::size_t>(r)];
    std::uint8_t* slot = out.data() + kByteSlot * static_cast<std::size_t>(r);
    slot[0] = '-';
    // A record holds its lowest digit first, a slot its highest: byte[6] goes to slot[1], byte[0]
    // to slot[7].
    for (std::size_t k = 0; k < 7; ++k) slot[1 + k] = record.byte[6 - k];
    std::copy(kCodaSlot[record.byte[7]].begin(), kCodaSlot[record.byte[7]].end(), slot + 8);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(kByteSlot * static_cast<std::size_t>(n)), out.end(), kRiempitivo);
  return out;
}

}  // namespace pelvaro
