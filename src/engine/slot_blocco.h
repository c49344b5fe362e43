#pragma once
// The code slots of a block's differences, written where the block was read.

#include <cstddef>
#include <cstdint>

namespace pelvaro {

// Writes one record slot per bit set in `differ` (over `length` bytes of a
// block whose first byte is at `offset` in the files), in order, the value
// of each taken from `values`, and returns the bytes written.
std::size_t scrivi_slot_blocco(std::uint64_t offset, const std::uint64_t* differ, const std::uint8_t* values,
                               std::size_t length, std::uint8_t* uscita);

}  // namespace pelvaro
