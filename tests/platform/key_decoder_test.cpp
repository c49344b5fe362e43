#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
      // modifiers change nothing but on function keys
      {"\x1b[1;5A", {0, 72}},
      {"\x1b[1;2D", {0, 75}},
      {"\x1b[1;5P", {0, 94}},
      {"\x1b[3;5~", {0, 83}},
      {"\x1b[15;2~", {0, 88}},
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
      // Alt with a key: the scan code of that key on a PC
      {"\x1bx", {0, 45}},
      {"\x1bX", {0, 45}},
      {"\x1bq", {0, 16}},
      {"\x1b" "e", {0, 18}},
      {"\x1b" "c", {0, 46}},
      {"\x1b" "1", {0, 120}},
      {"\x1b" "0", {0, 129}},
      {"\x1b=", {0, 131}},
      {"\x1b\\", {0, 43}},
      {"\x1b/", {0, 53}},
      {"\x1b!", {0, 0}},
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

// Shift, Ctrl and Alt with F1..F12 give the codes of the PC keyboard, in
// every form a terminal sends them; Alt wins over Ctrl, Ctrl over Shift.
TEST(KeyDecoderTest, ModifiedFunctionKeysGiveThePcScanCodes) {
  // F1..F12 as xterm sends them with modifier m: the text before and after m.
  const std::pair<std::string, std::string> keys[12] = {
      {"\x1b[1;", "P"},   {"\x1b[1;", "Q"},   {"\x1b[1;", "R"},   {"\x1b[1;", "S"},
      {"\x1b[15;", "~"},  {"\x1b[17;", "~"},  {"\x1b[18;", "~"},  {"\x1b[19;", "~"},
      {"\x1b[20;", "~"},  {"\x1b[21;", "~"},  {"\x1b[23;", "~"},  {"\x1b[24;", "~"},
  };
  // PC scan codes: plain, Shift, Ctrl, Alt.
  const int pc[12][4] = {
      {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},
      {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111},
      {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
  };
  struct Modifier {
    int m;
    int column;
  };
  const Modifier modifiers[] = {{1, 0}, {2, 1}, {5, 2}, {3, 3}, {6, 2}, {4, 3}, {7, 3}, {8, 3}, {9, 3}};
  for (int k = 0; k < 12; ++k) {
    for (const Modifier& mod : modifiers) {
      const std::string bytes = keys[k].first + std::to_string(mod.m) + keys[k].second;
      const DecodedKeys d = decode_keys(bytes, 0);
      EXPECT_EQ(d.keys, (Keys{0, pc[k][mod.column]})) << testing::PrintToString(bytes);
      EXPECT_EQ(d.consumed, bytes.size());
    }
  }
  const Case other_forms[] = {
      {"\x1bO5P", {0, 94}},   // older xterm: the modifier alone
      {"\x1bO2S", {0, 87}},
      {"\x1b[11^", {0, 94}},  // rxvt: '^' Ctrl, '@' Ctrl and Shift
      {"\x1b[17^", {0, 99}},
      {"\x1b[24@", {0, 138}},
      {"\x1b[[A", {0, 59}},   // the linux console has no modified forms
  };
  for (const Case& c : other_forms) {
    EXPECT_EQ(decode_keys(c.bytes, 0).keys, c.keys) << testing::PrintToString(c.bytes);
  }
}

// An unfinished sequence waits until the escape time has passed, then the
// Esc is the Esc key and the rest are ordinary bytes; ESC [ and ESC O alone
// are Alt-[ and Alt-O.
TEST(KeyDecoderTest, UnfinishedSequencesTimeOutExactlyAtTheEscapeTime) {
  const Case cases[] = {
      {"\x1b", {27}},
      // Alt-[ and Alt-O: nothing follows them
      {"\x1b[", {0, 26}},
      {"\x1bO", {0, 24}},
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
