#pragma once
// Where two byte ranges differ, a vector at a time.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelvaro {

// Index of the first byte at which a and b differ, or n when none does.
std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

// Calls f(i) for every i < n at which a and b differ, in increasing order:
// where differences are dense this costs far less than a search per one.
template <class F>
void for_each_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, F&& f) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    for (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(same)) ^ 0xFFFFu; m != 0; m &= m - 1)
      f(i + static_cast<std::size_t>(__builtin_ctz(m)));
  }
#endif
  for (; i < n; ++i)
    if (a[i] != b[i]) f(i);
}

}  // namespace pelvaro
