#include "driver/differenza.h"

#include "platform/first_difference.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelvaro {

#if defined(__SSE2__)
namespace {

// Bit i set where byte i of the two 16-byte blocks differs.
inline unsigned diversi16(const std::uint8_t* a, const std::uint8_t* b) {
  const __m128i uguali = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  return static_cast<unsigned>(_mm_movemask_epi8(uguali)) ^ 0xFFFFu;
}

}  // namespace
#endif

// The search itself lives below the engine, where the readers use it too.
std::size_t prima_differenza(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return first_difference(a, b, n);
}

std::size_t ultima_differenza(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = n;  // bytes before i are still to be looked at
#if defined(__SSE2__)
  for (; i >= 64; i -= 64) {
    const std::uint8_t* pa = a + i - 64;
    const std::uint8_t* pb = b + i - 64;
    const __m128i e0 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb)));
    const __m128i e1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 16)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 16)));
    const __m128i e2 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 32)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 32)));
    const __m128i e3 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 48)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 48)));
    const __m128i tutti = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
    if (_mm_movemask_epi8(tutti) != 0xFFFF) break;
  }
  for (; i >= 16; i -= 16) {
    if (const unsigned d = diversi16(a + i - 16, b + i - 16)) {
      return i - 16 + static_cast<std::size_t>(31 - __builtin_clz(d));
    }
  }
#endif
  while (i > 0) {
    --i;
    if (a[i] != b[i]) return i;
  }
  return n;
}

}  // namespace pelvaro
