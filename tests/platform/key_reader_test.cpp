// Keys read from a pipe: what the two terminals (pelvaro's and the
// viewer's) get from standard input.

#include "platform/key_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace pelvaro {
namespace {

class KeyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    for (int& fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  void send(const std::string& bytes) { ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void end_input() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  // Every key until the input ends, waiting as a program would.
  std::vector<int> all_keys(KeyReader& reader) {
    std::vector<int> keys;
    while (!reader.ended() || reader.has_key()) {
      if (const auto k = reader.take()) {
        keys.push_back(*k);
      } else {
        reader.wait();
      }
    }
    return keys;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(KeyReaderTest, WithoutDecodingEachByteIsAKeyAndNewlineIsEnter) {
  KeyReader reader(fds_[0], false);
  send("a\x1b\n\xff");
  end_input();
  EXPECT_EQ(all_keys(reader), (std::vector<int>{'a', 27, 13, 0xFF}));
}

TEST_F(KeyReaderTest, ALoneEscapeComesOnceItsTimeHasPassed) {
  KeyReader reader(fds_[0], true);
  send("\x1b");
  reader.poll_now();
  EXPECT_FALSE(reader.has_key());  // it may be the start of a sequence
  EXPECT_TRUE(reader.has_pending());
  const double start = monotonic_seconds();
  while (!reader.has_key()) reader.wait();
  EXPECT_GE(monotonic_seconds() - start, (kEscapeTimeMs - 5) / 1000.0);
  EXPECT_EQ(reader.take(), 27);
  EXPECT_FALSE(reader.has_pending());
  EXPECT_FALSE(reader.ended());
}

TEST_F(KeyReaderTest, TheEndOfInputDecodesWhatIsLeftAndIsNoticedOnce) {
  KeyReader reader(fds_[0], true);
  send("x\x1b");
  int blocked = 0;
  reader.wait([&] { ++blocked; });
  EXPECT_EQ(blocked, 0);  // the bytes were there already
  end_input();
  EXPECT_EQ(all_keys(reader), (std::vector<int>{'x', 27}));
  reader.poll_now();
  EXPECT_TRUE(reader.ended());
  EXPECT_FALSE(reader.has_key());
}

TEST_F(KeyReaderTest, AClosedDescriptorIsTheEndOfInput) {
  close(fds_[0]);
  KeyReader reader(fds_[0], true);
  fds_[0] = -1;
  reader.poll_now();
  EXPECT_TRUE(reader.ended());
}

}  // namespace
}  // namespace pelvaro
