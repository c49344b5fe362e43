// The base-62 digits the writer, the reader and the viewer share.

#include "code/cifra62.h"

#include <gtest/gtest.h>

namespace pelvaro {
namespace {

TEST(Cifra62Test, EveryByteAndEveryDigitBothWays) {
  for (int b = 0; b < 256; ++b) {
    int atteso = -1;
    if (b >= '0' && b <= '9') atteso = b - '0';
    if (b >= 'a' && b <= 'z') atteso = b - 'a' + 10;
    if (b >= 'A' && b <= 'Z') atteso = b - 'A' + 36;
    EXPECT_EQ(cifra62(static_cast<std::uint8_t>(b)), atteso) << "byte " << b;
    if (atteso >= 0) {
      EXPECT_EQ(kCifre62[atteso], static_cast<char>(b));
    }
  }
}

}  // namespace
}  // namespace pelvaro
