#pragma once
// A file name as the screen shows it. Names are UTF-8: each character the
// terminal draws in one cell takes one cell; a byte that is not part of
// such a character (invalid UTF-8, control bytes, wide or combining marks)
// shows as its PC glyph, so a name can never act on the terminal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelvaro {

struct NameGlyph {
  std::uint8_t glyph;       // the PC glyph, or '?' when the set lacks the character
  char32_t code_point = 0;  // the character the PC set lacks; 0 when glyph shows it
  bool operator==(const NameGlyph&) const = default;
};

std::vector<NameGlyph> name_glyphs(std::string_view name);

// The name as UTF-8 text for a plain stream: the same characters, with every
// other byte as the UTF-8 form of its PC glyph.
std::string visible_name(std::string_view name);

// The name for a message on standard error: each control byte (below 0x20,
// 0x7F, and both bytes of a UTF-8 C1 control) as the UTF-8 form of its
// glyph, so it cannot drive the terminal; every other byte as it is, so
// wide characters stay readable.
std::string name_with_control_glyphs(std::string_view name);

}  // namespace pelvaro
