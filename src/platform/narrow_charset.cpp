#include "platform/narrow_charset.h"

#include <langinfo.h>
#include <wchar.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace pelvaro {
namespace {

// The Latin-1 letters U+00C0..U+00FF as their ASCII base letter.
constexpr std::string_view kLatin1Base = "AAAAAA?CEEEEIIIIDNOOOOOxOUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y";
static_assert(kLatin1Base.size() == 64);

// The VT100 line-drawing letter of a line, a block or a sign; 0 for none.
char line_letter(char32_t cp) {
  switch (cp) {
    case U'\u2500': case U'\u2550': return 'q';
    case U'\u2502': case U'\u2551': return 'x';
    case U'\u250C': case U'\u2552': case U'\u2553': case U'\u2554': return 'l';
    case U'\u2510': case U'\u2555': case U'\u2556': case U'\u2557': return 'k';
    case U'\u2514': case U'\u2558': case U'\u2559': case U'\u255A': return 'm';
    case U'\u2518': case U'\u255B': case U'\u255C': case U'\u255D': return 'j';
    case U'\u251C': case U'\u255E': case U'\u255F': case U'\u2560': return 't';
    case U'\u2524': case U'\u2561': case U'\u2562': case U'\u2563': return 'u';
    case U'\u252C': case U'\u2564': case U'\u2565': case U'\u2566': return 'w';
    case U'\u2534': case U'\u2567': case U'\u2568': case U'\u2569': return 'v';
    case U'\u253C': case U'\u256A': case U'\u256B': case U'\u256C': return 'n';
    case U'\u2588': case U'\u2580': case U'\u2584': case U'\u258C': case U'\u2590': case U'\u25A0': return '0';
    case U'\u2591': case U'\u2592': case U'\u2593': return 'a';
    case U'\u00B0': return 'f';
    case U'\u00B1': return 'g';
    case U'\u2264': return 'y';
    case U'\u2265': return 'z';
    case U'\u03C0': return '{';
    case U'\u2219': case U'\u00B7': case U'\u2022': return '~';
    default: return 0;
  }
}

// What stands for a line-drawing letter in plain ASCII.
char ascii_for_letter(char letter) {
  switch (letter) {
    case 'q': return '-';
    case 'x': return '|';
    case '0': case 'a': return '#';
    case 'f': return 'o';
    case 'g': return '+';
    case 'y': return '<';
    case 'z': return '>';
    case '{': return 'p';
    case '~': return '.';
    default: return '+';  // corners, tees and crossings
  }
}

bool is_utf8_name(const char* s) {
  if (s == nullptr) return false;
  std::string lower;
  for (const char* p = s; *p != '\0'; ++p) lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The locale's name as the C library would take it from the environment.
const char* locale_name_from_environment() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return v;
  }
  return "C";
}

}  // namespace

std::shared_ptr<const NarrowCharset> NarrowCharset::for_locale(const std::string& acsc) {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) {
    // Not installed here: its name is all there is to go by.
    if (is_utf8_name(locale_name_from_environment())) return nullptr;
    return std::make_shared<const NarrowCharset>(static_cast<locale_t>(nullptr), acsc);
  }
  if (std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0) {
    freelocale(locale);
    return nullptr;
  }
  return std::make_shared<const NarrowCharset>(locale, acsc);
}

NarrowCharset::NarrowCharset(locale_t locale, const std::string& acsc) : locale_(locale) {
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(acsc[i]);
    if (letter < line_set_.size()) line_set_[letter] = acsc[i + 1];
  }
}

NarrowCharset::~NarrowCharset() {
  if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
}

NarrowGlyph NarrowCharset::glyph(char32_t cp) const {
  if (cp >= 0x20 && cp < 0x7F) return {std::string(1, static_cast<char>(cp))};
  if (cp == 0 || cp == 0xA0) return {" "};
  if (locale_ != static_cast<locale_t>(nullptr) && cp >= 0xA0) {
    // The set's own character when it has one (è in Latin-1, a line in KOI8-R).
    const locale_t before = uselocale(locale_);
    char buffer[MB_LEN_MAX];
    mbstate_t state{};
    const std::size_t n = wcrtomb(buffer, static_cast<wchar_t>(cp), &state);
    uselocale(before);
    if (n != static_cast<std::size_t>(-1) && n > 0) return {std::string(buffer, n)};
  }
  if (const char letter = line_letter(cp); letter != 0) {
    const auto at = static_cast<unsigned char>(letter);
    if (line_set_[at] != 0) return {std::string(1, line_set_[at]), true};
    // A block the terminal lacks: its shade, which most have.
    if (letter == '0' && line_set_['a'] != 0) return {std::string(1, line_set_['a']), true};
    return {std::string(1, ascii_for_letter(letter))};
  }
  if (cp >= 0xC0 && cp <= 0xFF) return {std::string(1, kLatin1Base[cp - 0xC0])};
  return {"?"};
}

}  // namespace pelvaro
