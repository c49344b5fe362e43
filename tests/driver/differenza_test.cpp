/*
 * Checks prima_differenza and ultima_differenza on buffers that are equal except at chosen bytes.
 * Both return an offset from the start, or n when nothing differs, which also covers n = 0. The
 * lengths lie around 16 and 64, and starts are shifted by one byte to vary alignment.
 */
#include "driver/differenza.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelvaro {
namespace {

TEST(PrimaDifferenzaTest, FindsTheFirstDifferingByteAtEveryOffsetAndLength) {
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 200u}) {
    // The extra byte leaves room for the start at data() + 1, even when n is 0.
    std::vector<std::uint8_t> a(n + 1, 7);
    EXPECT_EQ(prima_differenza(a.data() + 1, a.data() + 1, n), n) << "equal, n=" << n;
    for (std::size_t at = 0; at < n; ++at) {
      for (std::size_t disall : {0u, 1u}) {  // unaligned starts too
        std::vector<std::uint8_t> x(n + disall, 7), y(n + disall, 7);
        y[disall + at] = 8;
        if (at + 1 < n) y[disall + n - 1] = 9;  // a later difference must not win
        ASSERT_EQ(prima_differenza(x.data() + disall, y.data() + disall, n), at) << n << " " << at;
      }
    }
  }
}

TEST(UltimaDifferenzaTest, FindsTheLastDifferingByteAtEveryOffsetAndLength) {
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 200u}) {
    std::vector<std::uint8_t> a(n + 1, 7);
    EXPECT_EQ(ultima_differenza(a.data() + 1, a.data() + 1, n), n) << "equal, n=" << n;
    for (std::size_t at = 0; at < n; ++at) {
      for (std::size_t disall : {0u, 1u}) {
        std::vector<std::uint8_t> x(n + disall, 7), y(n + disall, 7);
        y[disall + at] = 8;
        // With at = 0 there is no earlier byte to change.
        if (at > 0) y[disall] = 9;  // an earlier difference must not win
        ASSERT_EQ(ultima_differenza(x.data() + disall, y.data() + disall, n), at) << n << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace pelvaro
