/*
 * Finds and counts differing bytes of two ranges, with SSE2 vectors where the build has them and
 * byte loops for what is left. The two searches skip equal 64-byte blocks, then narrow down to one
 * byte. The bit functions split the work instead: difference_bits records the differences once as
 * a bit map, and count_difference_bits can then count any stretch of it without the bytes.
 */
#include "engine/first_difference.h"

namespace pelvaro {

#if defined(__SSE2__)
namespace {

// Bit i set where byte i of the two 16-byte blocks differs.
inline unsigned differing16(const std::uint8_t* a, const std::uint8_t* b) {
  const __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  // The compare marks equal bytes, so the low 16 bits are flipped; zero then means that the blocks
  // agree.
  return static_cast<unsigned>(_mm_movemask_epi8(same)) ^ 0xFFFFu;
}

inline __m128i equal16(const std::uint8_t* a, const std::uint8_t* b) {
  return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
}

}  // namespace
#endif

std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // 64 bytes a round: long equal runs go at memory speed.
  for (; i + 64 <= n; i += 64) {
    const __m128i all = _mm_and_si128(_mm_and_si128(equal16(a + i, b + i), equal16(a + i + 16, b + i + 16)),
                                      _mm_and_si128(equal16(a + i + 32, b + i + 32), equal16(a + i + 48, b + i + 48)));
    // i stays at the start of this block, and the 16-byte loop below finds the exact byte in it.
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
  }
  for (; i + 16 <= n; i += 16) {
    if (const unsigned d = differing16(a + i, b + i)) return i + static_cast<std::size_t>(__builtin_ctz(d));
  }
#endif
  for (; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

// Blocks are taken from the end down, so the odd bytes left over are at the start: with n = 70,
// one block covers 6 to 69 and the byte loop 5 to 0.
std::size_t last_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = n;  // bytes before i are still to be looked at
#if defined(__SSE2__)
  for (; i >= 64; i -= 64) {
    const std::uint8_t* pa = a + i - 64;
    const std::uint8_t* pb = b + i - 64;
    const __m128i all = _mm_and_si128(_mm_and_si128(equal16(pa, pb), equal16(pa + 16, pb + 16)),
                                      _mm_and_si128(equal16(pa + 32, pb + 32), equal16(pa + 48, pb + 48)));
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
  }
  for (; i >= 16; i -= 16) {
    if (const unsigned d = differing16(a + i - 16, b + i - 16)) {
      // The highest set bit is the last difference: d = 0x21 has bits 0 and 5 set, clz gives 26,
      // and 31 - 26 = 5.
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

void difference_bits(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint64_t* bits) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    const auto mask = [&](std::size_t q) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(equal16(a + i + q, b + i + q))));
    };
    // Each mask is widened to 64 bits before its shift, as 32 and 48 would be too far for an int.
    // The inversion turns equal into different.
    bits[i / 64] = ~(mask(0) | mask(16) << 16 | mask(32) << 32 | mask(48) << 48);
  }
#endif
  if (i < n) {
    std::uint64_t w = 0;
    for (std::size_t k = i; k < n; ++k) w |= static_cast<std::uint64_t>(a[k] != b[k]) << (k - i);
    bits[i / 64] = w;
  }
}

namespace {

template <class Count>
std::size_t count_bits(const std::uint64_t* bits, std::size_t from, std::size_t n, Count count) {
  // Without this return, from = 0 would make end - 1 wrap round.
  if (n == 0) return 0;
  const std::size_t end = from + n;
  const std::size_t first = from / 64;
  // The word of the last bit counted, not of end: with end = 128 it is word 1, and word 2 is not
  // read.
  const std::size_t last = (end - 1) / 64;
  const std::uint64_t from_on = ~std::uint64_t{0} << (from % 64);
  // The bits of end's word below it: all of them when end is on a word's edge.
  const std::uint64_t before_end = end % 64 == 0 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} << (end % 64));
  // Within one word both masks must apply together, or bits outside the range would be counted.
  if (first == last) return count(bits[first] & from_on & before_end);
  // With from = 60 and n = 10, this takes bits 60 to 63 of word 0 and 0 to 5 of word 1; words in
  // between count whole.
  std::size_t total = count(bits[first] & from_on) + count(bits[last] & before_end);
  for (std::size_t w = first + 1; w < last; ++w) total += count(bits[w]);
  return total;
}

#if defined(__x86_64__) || defined(__i386__)
// Where the processor has the instruction: one a word instead of a dozen.
__attribute__((target("popcnt"))) std::size_t count_with_popcnt(const std::uint64_t* bits, std::size_t from,
                                                               std::size_t n) {
  return count_bits(bits, from, n, [](std::uint64_t w) { return static_cast<std::size_t>(__builtin_popcountll(w)); });
}
#endif

}  // namespace

std::size_t count_difference_bits(const std::uint64_t* bits, std::size_t from, std::size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  // The processor is asked once, at the first call.
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt) return count_with_popcnt(bits, from, n);
#endif
  return count_bits(bits, from, n, [](std::uint64_t w) { return static_cast<std::size_t>(__builtin_popcountll(w)); });
}

}  // namespace pelvaro
