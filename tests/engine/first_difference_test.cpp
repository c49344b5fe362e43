// Where two byte ranges differ: the first difference, every difference, and
// the same found again (and counted) from difference bits, against a
// byte-by-byte look.

#include "engine/first_difference.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace pelvaro::test {
namespace {

std::vector<std::size_t> byte_by_byte(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                                      std::size_t from, std::size_t n) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < from + n; ++i)
    if (a[i] != b[i]) out.push_back(i - from);
  return out;
}

// Lengths around the steps of the vector loops, differences as sparse as
// one in a few hundred bytes and as dense as every byte.
TEST(FirstDifferenceTest, EveryWayOfFindingDifferencesAgreesWithAByteByByteLook) {
  std::mt19937_64 rng(62);
  for (const std::size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 127u, 128u, 129u, 1000u, 4096u, 4099u}) {
    for (const unsigned density : {0u, 1u, 8u, 128u, 256u}) {  // in 256ths
      std::vector<std::uint8_t> a(n), b(n);
      for (std::size_t i = 0; i < n; ++i) {
        a[i] = static_cast<std::uint8_t>(rng());
        b[i] = rng() % 256 < density ? static_cast<std::uint8_t>(a[i] ^ (1 + rng() % 255)) : a[i];
      }
      const std::string what = "length " + std::to_string(n) + " density " + std::to_string(density);
      const std::vector<std::size_t> want = byte_by_byte(a, b, 0, n);
      EXPECT_EQ(first_difference(a.data(), b.data(), n), want.empty() ? n : want.front()) << what;

      std::vector<std::size_t> got;
      for_each_difference(a.data(), b.data(), n, [&](std::size_t i) { got.push_back(i); });
      EXPECT_EQ(got, want) << what;

      std::vector<std::uint64_t> bits(n / 64 + 1, 0x5555555555555555u);
      difference_bits(a.data(), b.data(), n, bits.data());
      if (n % 64 != 0) {
        EXPECT_EQ(bits[n / 64] >> (n % 64), 0u) << what << ": bits past the end";
      }
      // Any stretch of them, from any start.
      for (int k = 0; k < 20; ++k) {
        const std::size_t from = n == 0 ? 0 : rng() % (n + 1);
        const std::size_t len = n - from == 0 ? 0 : rng() % (n - from + 1);
        const std::vector<std::size_t> stretch = byte_by_byte(a, b, from, len);
        const std::string where = what + " from " + std::to_string(from) + " for " + std::to_string(len);
        got.clear();
        for_each_difference_bit(bits.data(), from, len, [&](std::size_t i) { got.push_back(i); });
        EXPECT_EQ(got, stretch) << where;
        EXPECT_EQ(count_difference_bits(bits.data(), from, len), stretch.size()) << where;
        // One at a time, then asked again past the end; a copy made halfway
        // goes on from there.
        DifferenceBitCursor cursor(bits.data(), from, len);
        got.clear();
        std::vector<std::size_t> from_copy;
        for (std::size_t i; (i = cursor.next()) < len;) {
          got.push_back(i);
          if (got.size() == stretch.size() / 2 + 1) {
            DifferenceBitCursor copy = cursor;
            for (std::size_t j; (j = copy.next()) < len;) from_copy.push_back(j);
          }
        }
        EXPECT_EQ(got, stretch) << where << " by the cursor";
        EXPECT_EQ(cursor.next(), len) << where;
        EXPECT_EQ(cursor.next(), len) << where;
        if (!stretch.empty()) {
          EXPECT_EQ(from_copy, std::vector<std::size_t>(stretch.begin() + static_cast<std::ptrdiff_t>(stretch.size() / 2 + 1),
                                                        stretch.end()))
              << where << " by a copy";
        }
      }
      got.clear();
      for_each_difference_bit(bits.data(), 0, n, [&](std::size_t i) { got.push_back(i); });
      EXPECT_EQ(got, want) << what << " all of them";
    }
  }
}

TEST(FirstDifferenceTest, FindsTheFirstDifferingByteAtEveryOffsetAndLength) {
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 200u}) {
    std::vector<std::uint8_t> a(n + 1, 7);
    EXPECT_EQ(first_difference(a.data() + 1, a.data() + 1, n), n) << "equal, n=" << n;
    for (std::size_t at = 0; at < n; ++at) {
      for (std::size_t disall : {0u, 1u}) {  // unaligned starts too
        std::vector<std::uint8_t> x(n + disall, 7), y(n + disall, 7);
        y[disall + at] = 8;
        if (at + 1 < n) y[disall + n - 1] = 9;  // a later difference must not win
        ASSERT_EQ(first_difference(x.data() + disall, y.data() + disall, n), at) << n << " " << at;
      }
    }
  }
}

TEST(LastDifferenceTest, FindsTheLastDifferingByteAtEveryOffsetAndLength) {
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 200u}) {
    std::vector<std::uint8_t> a(n + 1, 7);
    EXPECT_EQ(last_difference(a.data() + 1, a.data() + 1, n), n) << "equal, n=" << n;
    for (std::size_t at = 0; at < n; ++at) {
      for (std::size_t disall : {0u, 1u}) {
        std::vector<std::uint8_t> x(n + disall, 7), y(n + disall, 7);
        y[disall + at] = 8;
        if (at > 0) y[disall] = 9;  // an earlier difference must not win
        ASSERT_EQ(last_difference(x.data() + disall, y.data() + disall, n), at) << n << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace pelvaro::test
