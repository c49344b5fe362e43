#include "driver/differenza.h"

#include "platform/first_difference.h"

namespace pelvaro {

// The search itself lives below the engine, where the readers use it too.
std::size_t prima_differenza(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return first_difference(a, b, n);
}

}  // namespace pelvaro
