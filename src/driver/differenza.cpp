#include "driver/differenza.h"

#include "platform/first_difference.h"

namespace pelvaro {

// The searches themselves live below the engine, where the readers use them too.
std::size_t prima_differenza(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return first_difference(a, b, n);
}

std::size_t ultima_differenza(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return last_difference(a, b, n);
}

}  // namespace pelvaro
