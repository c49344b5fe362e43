#include "platform/name_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelvaro {
namespace {

using Glyphs = std::vector<NameGlyph>;

// Each byte of the text as its own PC glyph.
Glyphs bytes_of(const std::string& s) {
  Glyphs out;
  for (char c : s) out.push_back({static_cast<std::uint8_t>(c), 0});
  return out;
}

Glyphs operator+(Glyphs a, const Glyphs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(NameGlyphsTest, OneCellPerCharacterTheTerminalDrawsInOne) {
  struct Case {
    std::string name;
    Glyphs glyphs;
  };
  const Case cases[] = {
      {"", {}},
      {"abc.txt", bytes_of("abc.txt")},
      // characters of the PC set become their glyphs: ò 0x95, è 0x8A, ☺ 0x01
      {"c\xC3\xB2" "dice \xC3\xA8", bytes_of("c\x95" "dice \x8A")},
      {"\xE2\x98\xBA", {{0x01, 0}}},
      {"\xE2\x96\x88", {{0xDB, 0}}},
      // the others keep their code point, with '?' for readers of bytes
      {"\xC5\x82\xC3\xB3" "d\xC5\xBA", {{'?', 0x142}, {0xA2, 0}, {'d', 0}, {'?', 0x17A}}},
      {"\xD0\x96", {{'?', 0x416}}},                        // Cyrillic Zhe
      {"\xF0\x9D\x90\x80", {{'?', 0x1D400}}},              // four bytes, one cell
      // never one cell: control bytes, invalid UTF-8, wide and combining marks
      {"a\x1b[2Jb", bytes_of("a\x1b[2Jb")},
      {"\n\r\x7F", bytes_of("\n\r\x7F")},
      {"\xC2\x9B" "2J", bytes_of("\xC2\x9B" "2J")},        // C1 control
      {"\xC0\xAF", bytes_of("\xC0\xAF")},                  // overlong '/'
      {"\xE0\x80\xAF", bytes_of("\xE0\x80\xAF")},          // overlong, three bytes
      {"\xED\xA0\x80", bytes_of("\xED\xA0\x80")},          // a surrogate
      {"\xF4\x90\x80\x80", bytes_of("\xF4\x90\x80\x80")},  // past U+10FFFF
      {"\xC3", bytes_of("\xC3")},                          // cut short at the end
      {"\xC3x", bytes_of("\xC3x")},                        // cut short by a plain byte
      {"\xE4\xB8\xAD", bytes_of("\xE4\xB8\xAD")},          // wide: two cells on a terminal
      {"\xF0\x9F\x98\x80", bytes_of("\xF0\x9F\x98\x80")},  // a wide emoji
      {"e\xCC\x81", bytes_of("e") + bytes_of("\xCC\x81")}, // a combining accent
      {"\xE2\x80\x8B", bytes_of("\xE2\x80\x8B")},          // zero width space
      {"\xFF\xFE", bytes_of("\xFF\xFE")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_glyphs(c.name), c.glyphs) << testing::PrintToString(c.name);
  }
}

// For messages on standard error only controls change; wide and invalid
// sequences stay as typed, as a UTF-8 stream can carry them.
TEST(NameGlyphsTest, ForStandardErrorOnlyControlsBecomeGlyphs) {
  const std::pair<std::string, std::string> cases[] = {
      {"d\xC3\xA0ti.bin", "d\xC3\xA0ti.bin"},
      {"\xE4\xB8\xAD.txt", "\xE4\xB8\xAD.txt"},
      {"\xFF\xC3", "\xFF\xC3"},
      {"a\x1B[2Jb", "a\xE2\x86\x90[2Jb"},                 // ESC as its arrow
      {std::string("x\0y", 3), "x y"},                       // byte 0 shows as a space
      {"\n\x7F", "\xE2\x97\x99\xE2\x8C\x82"},
      {"\xC2\x9B" "2J", "\xE2\x94\xAC\xC2\xA2" "2J"},  // C1 CSI: both bytes as glyphs
      {"\xC2\xA0\xC2", "\xC2\xA0\xC2"},                 // U+00A0 is no control
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(name_with_control_glyphs(name), shown) << testing::PrintToString(name);
  }
}

}  // namespace
}  // namespace pelvaro
