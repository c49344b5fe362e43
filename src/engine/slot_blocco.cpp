/*
 * Walks a block's difference bits once, appending each one's slot right after the one before.
 */
#include "engine/slot_blocco.h"

#include "code/scrittore_codice.h"
#include "engine/first_difference.h"

namespace pelvaro {

std::size_t scrivi_slot_blocco(std::uint64_t offset, const std::uint64_t* differ, const std::uint8_t* values,
                               std::size_t length, std::uint8_t* uscita) {
  ScrittoreCodice::SlotInOrdine slot(offset);
  std::uint8_t* dove = uscita;
  // `values` advances once per set bit, not per byte: bits 3 and 9 take values[0] and values[1].
  for_each_difference_bit(differ, 0, length, [&](std::size_t k) { dove = slot.scrivi(dove, k, *values++); });
  return static_cast<std::size_t>(dove - uscita);
}

}  // namespace pelvaro
