#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelvaro {
namespace {

using Keys = std::vector<int>;

struct Case {
  std::string bytes;
  Keys keys;
};

// Complete input: decoded at once, whatever the time, all of it consumed.
TEST(KeyDecoderTest, CompleteInput) {
  const Case cases[] = {
      // ordinary bytes
      {"a", {'a'}},
      {"ab", {'a', 'b'}},
      {"\r", {13}},
      {"\n", {13}},
      {"\x7f", {8}},
      {"\x08", {8}},
      {"\t", {9}},
      {"\x03", {3}},
      {"\xE8", {0xE8}},
      {std::string("\0", 1), {0, 3}},
      // cursor keys, CSI and SS3
      {"\x1b[A", {0, 72}},
      {"\x1b[B", {0, 80}},
      {"\x1b[C", {0, 77}},
      {"\x1b[D", {0, 75}},
      {"\x1b[H", {0, 71}},
      {"\x1b[F", {0, 79}},
      {"\x1bOA", {0, 72}},
      {"\x1bOB", {0, 80}},
      {"\x1bOC", {0, 77}},
      {"\x1bOD", {0, 75}},
      {"\x1bOH", {0, 71}},
      {"\x1bOF", {0, 79}},
      // numbered keys
      {"\x1b[1~", {0, 71}},
      {"\x1b[7~", {0, 71}},
      {"\x1b[4~", {0, 79}},
      {"\x1b[8~", {0, 79}},
      {"\x1b[2~", {0, 82}},
      {"\x1b[3~", {0, 83}},
      {"\x1b[5~", {0, 73}},
      {"\x1b[6~", {0, 81}},
      // function keys: SS3, linux console, numbered
      {"\x1bOP", {0, 59}},
      {"\x1bOQ", {0, 60}},
      {"\x1bOR", {0, 61}},
      {"\x1bOS", {0, 62}},
      {"\x1b[[A", {0, 59}},
      {"\x1b[[B", {0, 60}},
      {"\x1b[[C", {0, 61}},
      {"\x1b[[D", {0, 62}},
      {"\x1b[[E", {0, 63}},
      {"\x1b[11~", {0, 59}},
      {"\x1b[12~", {0, 60}},
      {"\x1b[13~", {0, 61}},
      {"\x1b[14~", {0, 62}},
      {"\x1b[15~", {0, 63}},
      {"\x1b[17~", {0, 64}},
      {"\x1b[18~", {0, 65}},
      {"\x1b[19~", {0, 66}},
      {"\x1b[20~", {0, 67}},
      {"\x1b[21~", {0, 68}},
      {"\x1b[23~", {0, 133}},
      {"\x1b[24~", {0, 134}},
      // modifiers change nothing
      {"\x1b[1;5A", {0, 72}},
      {"\x1b[1;2D", {0, 75}},
      {"\x1b[1;5P", {0, 59}},
      {"\x1b[3;5~", {0, 83}},
      {"\x1b[15;2~", {0, 63}},
      {"\x1b[5^", {0, 73}},
      {"\x1b[2$", {0, 82}},
      {"\x1b[a", {0, 72}},
      {"\x1bOd", {0, 75}},
      {"\x1b[Z", {0, 15}},
      {"\x1bOM", {13}},
      // complete but unknown: an extended key nobody uses
      {"\x1b[25~", {0, 0}},
      {"\x1b[99~", {0, 0}},
      {"\x1b[99999999999999999999~", {0, 0}},
      {"\x1b[1024~", {0, 0}},
      {"\x1b[E", {0, 0}},
      {"\x1b[?1;2c", {0, 0}},
      {"\x1bOx", {0, 0}},
      {"\x1b[[Z", {0, 0}},
      // Alt with a key
      {"\x1bx", {0, 0}},
      // several keys in one read
      {"\x1b[Aq\r", {0, 72, 'q', 13}},
      {"x\x1b[B\x1b[B", {'x', 0, 80, 0, 80}},
      // an Esc followed by another control byte stands alone
      {"\x1b\r", {27, 13}},
      {"\x1b[\x03", {27, '[', 3}},
  };
  for (const Case& c : cases) {
    for (int ms : {0, 1000}) {
      const DecodedKeys d = decode_keys(c.bytes, ms);
      EXPECT_EQ(d.keys, c.keys) << testing::PrintToString(c.bytes) << " at " << ms << " ms";
      EXPECT_EQ(d.consumed, c.bytes.size()) << testing::PrintToString(c.bytes);
      EXPECT_FALSE(d.need_more) << testing::PrintToString(c.bytes);
    }
  }
}

// An unfinished sequence waits until the escape time has passed, then the
// Esc is the Esc key and the rest are ordinary bytes.
TEST(KeyDecoderTest, UnfinishedSequencesTimeOutExactlyAtTheEscapeTime) {
  const Case cases[] = {
      {"\x1b", {27}},
      {"\x1b[", {27, '['}},
      {"\x1bO", {27, 'O'}},
      {"\x1b[1;5", {27, '[', '1', ';', '5'}},
      {"\x1b[[", {27, '[', '['}},
  };
  for (const Case& c : cases) {
    for (int ms : {0, kEscapeTimeMs - 1}) {
      const DecodedKeys d = decode_keys(c.bytes, ms);
      EXPECT_TRUE(d.need_more) << testing::PrintToString(c.bytes) << " at " << ms << " ms";
      EXPECT_EQ(d.consumed, 0u);
      EXPECT_TRUE(d.keys.empty());
    }
    for (int ms : {kEscapeTimeMs, kEscapeTimeMs + 500}) {
      const DecodedKeys d = decode_keys(c.bytes, ms);
      EXPECT_FALSE(d.need_more) << testing::PrintToString(c.bytes) << " at " << ms << " ms";
      EXPECT_EQ(d.consumed, c.bytes.size());
      EXPECT_EQ(d.keys, c.keys) << testing::PrintToString(c.bytes);
    }
  }
}

// Only the first pending byte's age is known, so a later Esc keeps waiting.
TEST(KeyDecoderTest, AnEscAfterOtherKeysWaitsForItsOwnTime) {
  for (const std::string bytes : {"a\x1b", "a\x1b[", "\x1b\x1b"}) {
    const DecodedKeys d = decode_keys(bytes, kEscapeTimeMs * 10);
    EXPECT_TRUE(d.need_more) << testing::PrintToString(bytes);
    EXPECT_EQ(d.consumed, 1u);
    EXPECT_EQ(d.keys.size(), 1u);
  }
}

TEST(KeyDecoderTest, NothingPendingDecodesToNothing) {
  const DecodedKeys d = decode_keys("", 0);
  EXPECT_TRUE(d.keys.empty());
  EXPECT_EQ(d.consumed, 0u);
  EXPECT_FALSE(d.need_more);
}

}  // namespace
}  // namespace pelvaro
