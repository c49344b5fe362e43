#pragma once
// Where two byte ranges first differ, a vector at a time.

#include <cstddef>
#include <cstdint>

namespace pelvaro {

// Index of the first byte at which a and b differ, or n when none does.
std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

}  // namespace pelvaro
