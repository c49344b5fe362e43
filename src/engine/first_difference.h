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

// Index of the last byte at which a and b differ, or n when none does: the
// same search from the end, for going back through a file.
std::size_t last_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

// Calls f(i) for every i < n at which a and b differ, in increasing order:
// where differences are dense this costs far less than a search per one.
template <class F>
void for_each_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, F&& f) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four vectors a step, their differences in one 64-bit mask: a step that
  // finds none, most of them even where one byte in a hundred differs, costs
  // one test.
  for (; i + 64 <= n; i += 64) {
    std::uint64_t same = 0;
    for (unsigned q = 0; q < 4; ++q) {
      const __m128i eq = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 16 * q)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 16 * q)));
      same |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq))) << (16 * q);
    }
    for (std::uint64_t m = ~same; m != 0; m &= m - 1) f(i + static_cast<std::size_t>(__builtin_ctzll(m)));
  }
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

// Sets bit i % 64 of bits[i / 64] where a[i] and b[i] differ, and clears
// it where they agree, for i < n; the bits of the last word past n are clear.
void difference_bits(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint64_t* bits);

// Calls f(i - from) for every set bit i in [from, from + n), in increasing
// order: for_each_difference over bits difference_bits made.
template <class F>
void for_each_difference_bit(const std::uint64_t* bits, std::size_t from, std::size_t n, F&& f) {
  if (n == 0) return;
  const std::size_t end = from + n;
  std::size_t w = from / 64;
  std::uint64_t m = bits[w] & (~std::uint64_t{0} << (from % 64));
  for (;;) {
    for (; m != 0; m &= m - 1) {
      const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(m));
      if (i >= end) return;
      f(i - from);
    }
    if (++w * 64 >= end) return;
    m = bits[w];
  }
}

// How many bits are set in [from, from + n).
std::size_t count_difference_bits(const std::uint64_t* bits, std::size_t from, std::size_t n);

// The set bits of [from, from + n) one at a time and in increasing order,
// each as its distance from `from`: for_each_difference_bit for a caller
// that takes them in groups, and may go back to where a group began.
class DifferenceBitCursor {
 public:
  DifferenceBitCursor(const std::uint64_t* bits, std::size_t from, std::size_t n)
      : bits_(bits),
        word_(from / 64),
        mask_(n == 0 ? 0 : bits[from / 64] & (~std::uint64_t{0} << (from % 64))),
        from_(from),
        end_(from + n) {}
  // The next one, or n when none is left.
  std::size_t next() {
    while (mask_ == 0) {
      if (++word_ * 64 >= end_) {
        word_ = end_ / 64;  // stays past the end however often it is asked
        return end_ - from_;
      }
      mask_ = bits_[word_];
    }
    const std::size_t i = word_ * 64 + static_cast<std::size_t>(__builtin_ctzll(mask_));
    if (i >= end_) {
      mask_ = 0;
      word_ = end_ / 64;
      return end_ - from_;
    }
    mask_ &= mask_ - 1;
    return i - from_;
  }

 private:
  const std::uint64_t* bits_;
  std::size_t word_;
  std::uint64_t mask_;
  std::size_t from_;
  std::size_t end_;
};

}  // namespace pelvaro
