#include "engine/slot_blocco.h"

#include "code/blocco.h"
#include "code/cifre_correnti.h"
#include "engine/first_difference.h"

namespace pelvaro {

std::size_t scrivi_slot_blocco(std::uint64_t offset, const std::uint64_t* differ, const std::uint8_t* values,
                               std::size_t length, std::uint8_t* uscita) {
  CifreCorrenti cifre(offset);
  std::size_t codificato = 0;
  std::uint8_t* slot = uscita;
  for_each_difference_bit(differ, 0, length, [&](std::size_t k) {
    cifre.avanza(k + 1 - codificato);
    codificato = k + 1;
    cifre.scrivi_slot(slot, *values++);
    slot += kByteSlot;
  });
  return static_cast<std::size_t>(slot - uscita);
}

}  // namespace pelvaro
