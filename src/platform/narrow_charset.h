#pragma once
// How the screen's characters reach a terminal whose locale's character set
// is not UTF-8 (LC_ALL=C, a Latin-1 locale): each character as that set has
// it; a line or a block the set lacks from the terminal's line-drawing set
// (terminfo acsc); anything else as the nearest ASCII, '?' at worst. Never a
// UTF-8 byte the terminal cannot show.

#include <locale.h>

#include <array>
#include <memory>
#include <string>

namespace pelvaro {

struct NarrowGlyph {
  std::string bytes;
  bool line_drawing = false;  // to be sent between the terminal's smacs and rmacs
  bool operator==(const NarrowGlyph&) const = default;
};

class NarrowCharset {
 public:
  // The user's locale (LC_ALL, LC_CTYPE, LANG) when its set is not UTF-8,
  // with the terminal's acsc; none when it is UTF-8, as the screen has
  // always been drawn.
  static std::shared_ptr<const NarrowCharset> for_locale(const std::string& acsc);

  // A locale of the C library to convert with (taken over; (locale_t)0 for
  // ASCII alone) and the pairs of an acsc string.
  NarrowCharset(locale_t locale, const std::string& acsc);
  ~NarrowCharset();
  NarrowCharset(const NarrowCharset&) = delete;
  NarrowCharset& operator=(const NarrowCharset&) = delete;

  NarrowGlyph glyph(char32_t cp) const;

 private:
  locale_t locale_;
  std::array<char, 128> line_set_{};  // the terminal's byte for each VT100 line-drawing letter; 0 none
};

}  // namespace pelvaro
