/*
 * Checks the conversion between CP437 bytes and Unicode in both directions, and the UTF-8 made
 * from it. Known glyphs pin single values; loops over the byte range then check that glyphs are
 * distinct, that their UTF-8 decodes to the same code point and that each leads back to its byte.
 * The decoding is done by a small decoder of the test's own, so an encoding fault cannot cancel
 * itself out.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace pelvaro {
namespace {

// Reads back one UTF-8 code point, or -1 if the bytes are not well formed.
long decode_utf8(const std::string& s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The size is tested before the byte is read, so an index past the end gives false instead of an
  // access out of range.
  const auto tail = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && tail(1)) {
    const long cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // Refuses overlong forms: C1 81 would give 0x41, which fits in one byte, so the answer is -1.
    return cp >= 0x80 ? cp : -1;
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && tail(1) && tail(2)) {
    // E2 96 88 gives 0x2000 | 0x580 | 0x08 = 0x2588, the full block.
    const long cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return cp >= 0x800 ? cp : -1;
  }
  // Four-byte sequences and the empty string end here too; the glyphs tested through this function
  // need three bytes at most.
  return -1;
}

TEST(Cp437Test, KnownGlyphs) {
  const struct {
    int byte;
    char32_t cp;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
      {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},
      {'A', U'A'},       {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x8A, U'\u00E8'},
      {0x85, U'\u00E0'}, {0x95, U'\u00F2'}, {0x97, U'\u00F9'}, {0x9B, U'\u00A2'}, {0xA8, U'\u00BF'},
      {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'},
      {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'},
      {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(c.byte)), c.cp) << "byte " << c.byte;
  }
}

TEST(Cp437Test, EveryByteIsADistinctPrintableGlyph) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 gives a space, as 0x20 does, and would count as a repeat.
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "byte " << byte << " is a control";
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << byte << " repeats a glyph";
  }
}

TEST(Cp437Test, Utf8MatchesTheCodePoint) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string s;
    append_cp437_utf8(s, static_cast<std::uint8_t>(byte));
    EXPECT_EQ(decode_utf8(s), static_cast<long>(cp437_to_unicode(static_cast<std::uint8_t>(byte))))
        << "byte " << byte;
  }
  std::string s = "x";
  append_cp437_utf8(s, 0x8A);
  append_cp437_utf8(s, 0xDB);
  EXPECT_EQ(s, "x\xC3\xA8\xE2\x96\x88");  // appends: è then █
}

TEST(Cp437Test, EveryGlyphLeadsBackToItsByte) {
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(byte))), byte) << "byte " << byte;
  }
  EXPECT_EQ(unicode_to_cp437(U'\u00E8'), 0x8A);
  EXPECT_EQ(unicode_to_cp437(U'\u0142'), std::nullopt);
  // The control character itself has no byte: 0x1B stands for the arrow U+2190, and only that
  // arrow leads back to it.
  EXPECT_EQ(unicode_to_cp437(U'\x1B'), std::nullopt);
  EXPECT_EQ(unicode_to_cp437(0), std::nullopt);
}

TEST(Cp437Test, Utf8OfEveryLength) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'a', "a"}, {U'\u00E8', "\xC3\xA8"}, {U'\u2588', "\xE2\x96\x88"}, {U'\U0001D400', "\xF0\x9D\x90\x80"}};
  // Compared with literal bytes, since decode_utf8 answers -1 for the four-byte case.
  for (const auto& [cp, bytes] : cases) {
    std::string s;
    append_utf8(s, cp);
    EXPECT_EQ(s, bytes);
  }
}

TEST(Cp437Test, ProgramTextsBecomeUtf8ByteByByte) {
  // Text keeps its control characters: 0x7F stays one byte here, while cp437_to_unicode turns it
  // into the glyph U+2302.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"il file \x8A vuoto\n", "il file \xC3\xA8 vuoto\n"},
      {"gi\x85 \xDB\xFF", "gi\xC3\xA0 \xE2\x96\x88\xC2\xA0"},
      {"\t~\x7F", "\t~\x7F"},  // below 0x80 nothing changes
  };
  for (const auto& [text, utf8] : cases) {
    EXPECT_EQ(cp437_text_utf8(text), utf8) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace pelvaro
