// Keys read from a pipe: what the two terminals (pelvaro's and the
// viewer's) get from standard input.

#include "platform/key_reader.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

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

// One look takes one key: the bytes after it stay in the pipe, for the
// next look or for the next reader once this one is gone.
TEST_F(KeyReaderTest, OneLookTakesOneKeyAndLeavesTheRestInThePipe) {
  struct Case {
    const char* name;
    bool decode;
    std::string sent;
    std::vector<int> keys;
    std::string left;
  };
  const Case cases[] = {
      {"bytes of a pipe", false, "abc", {'a'}, "bc"},
      {"a letter, then an arrow", true, "q\x1b[A", {'q'}, "\x1b[A"},
      {"an arrow, whole, then letters", true, "\x1b[Axy", {0, 72}, "xy"},
      {"a function key, then Enter", true, "\x1bOP\r", {0, 59}, "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    ASSERT_EQ(write(fds[1], c.sent.data(), c.sent.size()), ssize_t(c.sent.size()));
    KeyReader reader(fds[0], c.decode);
    reader.poll_now();
    std::vector<int> keys;
    while (const auto k = reader.take()) keys.push_back(*k);
    EXPECT_EQ(keys, c.keys);
    char rest[64];
    const ssize_t n = read(fds[0], rest, sizeof rest);
    EXPECT_EQ(std::string(rest, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), c.left);
    close(fds[0]);
    close(fds[1]);
  }
}

// Looking for a key takes nothing: the key is still in the pipe, and an
// input that ended holds no key.
TEST_F(KeyReaderTest, LookingForAKeyLeavesItInThePipe) {
  KeyReader reader(fds_[0], true);
  EXPECT_FALSE(reader.waiting());
  send("ab");
  EXPECT_TRUE(reader.waiting());
  EXPECT_TRUE(reader.waiting()) << "asked twice, still there";
  EXPECT_FALSE(reader.has_key()) << "taken from the pipe";
  reader.poll_now();
  EXPECT_EQ(reader.take(), 'a');
  end_input();
  EXPECT_TRUE(reader.waiting()) << "b is still to come";
  reader.poll_now();
  EXPECT_EQ(reader.take(), 'b');
  EXPECT_FALSE(reader.waiting());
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
