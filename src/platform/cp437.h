#pragma once
// The PC text-mode character set: every one of the 256 bytes is a glyph,
// control bytes included, so the screen can be shown on a Unicode terminal.

#include <cstdint>
#include <string>

namespace pelvaro {

// The code point a byte shows as; byte 0 (an empty cell) shows as a space.
char32_t cp437_to_unicode(std::uint8_t byte);

// Appends the UTF-8 form of the byte's glyph.
void append_cp437_utf8(std::string& out, std::uint8_t byte);

}  // namespace pelvaro
