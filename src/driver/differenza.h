#pragma once
// Where two blocks first differ, a machine word or a vector at a time.

#include <cstddef>
#include <cstdint>

namespace pelvaro {

// Index of the first byte at which a and b differ, or n when none does.
std::size_t prima_differenza(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

// Index of the last byte at which a and b differ, or n when none does: the
// same search from the end, for going back through a file.
std::size_t ultima_differenza(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

}  // namespace pelvaro
