#include "platform/name_glyphs.h"

#include <locale.h>
#include <wchar.h>

#include "platform/cp437.h"

namespace pelvaro {
namespace {

// The code point of the well-formed UTF-8 sequence at the front of s, and
// its length; length 0 when the front byte starts none.
struct Decoded {
  char32_t cp = 0;
  std::size_t length = 0;
};

Decoded decode_utf8(std::string_view s) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = at(0);
  std::size_t n = 0;
  char32_t cp = 0;
  char32_t least = 0;  // below this the form is overlong
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, cp = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, cp = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, cp = b & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (s.size() < n) return {};
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(k) & 0xC0) != 0x80) return {};
    cp = cp << 6 | (at(k) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, n};
}

// One cell on a terminal: what the C library's UTF-8 tables say, which is
// what terminals follow. C1 controls are left out whatever they say.
bool one_cell(char32_t cp) {
  if (cp < 0xA0) return false;
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return false;
  const locale_t before = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(cp));
  uselocale(before);
  return width == 1;
}

}  // namespace

std::vector<NameGlyph> name_glyphs(std::string_view name) {
  std::vector<NameGlyph> out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    const Decoded d = decode_utf8(name.substr(i));
    if (d.length > 0 && one_cell(d.cp)) {
      if (const auto byte = unicode_to_cp437(d.cp)) {
        out.push_back({*byte, 0});
      } else {
        out.push_back({'?', d.cp});
      }
      i += d.length;
      continue;
    }
    out.push_back({static_cast<std::uint8_t>(name[i]), 0});
    ++i;
  }
  return out;
}

std::string visible_name(std::string_view name) {
  std::string out;
  for (const NameGlyph& g : name_glyphs(name)) {
    if (g.code_point != 0) {
      append_utf8(out, g.code_point);
    } else {
      append_cp437_utf8(out, g.glyph);
    }
  }
  return out;
}

std::string name_with_control_glyphs(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(name[i]);
    const bool c1 = b == 0xC2 && i + 1 < name.size() && static_cast<std::uint8_t>(name[i + 1]) < 0xA0 &&
                    static_cast<std::uint8_t>(name[i + 1]) >= 0x80;
    if (c1) {
      // U+0080..U+009F: terminals take these as controls too (U+009B is CSI).
      append_cp437_utf8(out, b);
      append_cp437_utf8(out, static_cast<std::uint8_t>(name[++i]));
    } else if (b < 0x20 || b == 0x7F) {
      append_cp437_utf8(out, b);
    } else {
      out += name[i];
    }
  }
  return out;
}

}  // namespace pelvaro
