#pragma once
// The PC text-mode character set: every one of the 256 bytes is a glyph,
// control bytes included, so the screen can be shown on a Unicode terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelvaro {

// The code point a byte shows as; byte 0 (an empty cell) shows as a space.
char32_t cp437_to_unicode(std::uint8_t byte);

// Appends the UTF-8 form of the byte's glyph.
void append_cp437_utf8(std::string& out, std::uint8_t byte);

// The byte whose glyph is this character, if the set has one (never 0).
std::optional<std::uint8_t> unicode_to_cp437(char32_t cp);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

// A text of the program (CP437) for a UTF-8 stream: bytes below 0x80 as
// they are, newlines included, every other byte as its glyph.
std::string cp437_text_utf8(std::string_view text);

}  // namespace pelvaro
