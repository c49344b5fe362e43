#include "platform/key_decoder.h"

#include "platform/console.h"

namespace pelvaro {

namespace {

constexpr int kUnusedScan = 0;  // an extended key nobody asks for

bool is_printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
bool is_parameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// Keys named by the last letter of a CSI or SS3 sequence.
int scan_for_letter(unsigned char f) {
  switch (f) {
    case 'A': case 'a': return 72;  // Up (lower case: rxvt with Shift or Ctrl)
    case 'B': case 'b': return 80;  // Down
    case 'C': case 'c': return 77;  // Right
    case 'D': case 'd': return 75;  // Left
    case 'H': return 71;            // Home
    case 'F': return 79;            // End
    case 'P': return 59;            // F1..F4
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    case 'Z': return 15;            // Shift-Tab
    default: return kUnusedScan;
  }
}

// Keys named by the number of an ESC [ n ~ sequence.
int scan_for_number(int n) {
  switch (n) {
    case 1: case 7: return 71;  // Home
    case 2: return 82;          // Ins
    case 3: return 83;          // Del
    case 4: case 8: return 79;  // End
    case 5: return 73;          // PgUp
    case 6: return 81;          // PgDn
    case 11: case 12: case 13: case 14: case 15: return 59 + (n - 11);  // F1..F5
    case 17: case 18: case 19: case 20: case 21: return 64 + (n - 17);  // F6..F10
    case 23: return 133;        // F11
    case 24: return 134;        // F12
    default: return kUnusedScan;
  }
}

// The modifier of an xterm-style sequence (its second parameter, 1 + bits:
// 1 Shift, 2 Alt, 4 Ctrl, 8 Meta) turns a function key into the scan code a
// PC gives for it. As the PC BIOS does, Alt wins over Ctrl, Ctrl over Shift.
int modified_function_key(int scan, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  const bool shift = (bits & 1) != 0;
  const bool alt = (bits & (2 | 8)) != 0;
  const bool ctrl = (bits & 4) != 0;
  if (scan >= 59 && scan <= 68) {  // F1..F10
    const int n = scan - 59;
    if (alt) return 104 + n;
    if (ctrl) return 94 + n;
    if (shift) return 84 + n;
    return scan;
  }
  if (scan == 133 || scan == 134) {  // F11, F12
    const int n = scan - 133;
    if (alt) return 139 + n;
    if (ctrl) return 137 + n;
    if (shift) return 135 + n;
    return scan;
  }
  return scan;
}

// The scan code of the key that types `c` on a US PC keyboard, for Alt with
// that key; 0 where the PC gives none.
int scan_for_alt(unsigned char c) {
  static constexpr std::string_view kRows[] = {"qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static constexpr int kFirst[] = {16, 30, 43};
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  for (int r = 0; r < 3; ++r) {
    const auto at = kRows[r].find(static_cast<char>(c));
    if (at != std::string_view::npos) return kFirst[r] + static_cast<int>(at);
  }
  return kUnusedScan;
}

void push_extended(std::vector<int>& keys, int scan) {
  keys.push_back(0);
  keys.push_back(scan);
}

// Decodes the sequence that starts with the Esc at s[0] into `keys` and
// returns its length, or 0 while it is still cut short.
std::size_t decode_escape(std::string_view s, std::vector<int>& keys) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() < 2) return 0;
  const unsigned char kind = at(1);

  if (kind == '[' || kind == 'O') {
    if (s.size() < 3) return 0;
    if (kind == '[' && at(2) == '[') {  // linux console F1..F5: ESC [ [ A..E
      if (s.size() < 4) return 0;
      const unsigned char f = at(3);
      push_extended(keys, f >= 'A' && f <= 'E' ? 59 + (f - 'A') : kUnusedScan);
      return 4;
    }
    std::size_t i = 2;
    int number[2] = {0, 0};  // the first two parameters
    int field = 0;
    while (i < s.size() && is_parameter(at(i))) {
      const unsigned char p = at(i++);
      if (p == ';') ++field;
      // Capped: no key has a number that long, and the sum must not overflow.
      if (field < 2 && p >= '0' && p <= '9' && number[field] < 1000) number[field] = number[field] * 10 + (p - '0');
    }
    const bool private_marker = i > 2 && at(2) >= '<';  // replies, never keys
    // rxvt ends modified keys with '$', which ECMA-48 counts as an intermediate.
    while (kind == '[' && i < s.size() && at(i) >= 0x20 && at(i) <= 0x2F && at(i) != '$') ++i;
    if (i == s.size()) return 0;
    const unsigned char f = at(i);
    if (!is_final(f) && f != '$') {  // not a sequence after all: a lone Esc
      keys.push_back(kEsc);
      return 1;
    }
    if (kind == 'O' && f == 'M') {  // keypad Enter in application mode
      keys.push_back(13);
      return i + 1;
    }
    int scan = kUnusedScan;
    if (!private_marker) {
      const bool numbered = kind == '[' && (f == '~' || f == '^' || f == '$' || f == '@');
      scan = numbered ? scan_for_number(number[0]) : scan_for_letter(f);
      // xterm: ESC [ 1 ; m P, ESC [ 17 ; m ~; older ones: ESC O m P; rxvt
      // marks Ctrl with '^', Shift with '$', both with '@'.
      int modifier = kind == 'O' ? number[0] : number[1];
      if (f == '^') modifier = 5;
      if (f == '$') modifier = 2;
      if (f == '@') modifier = 6;
      scan = modified_function_key(scan, modifier);
    }
    push_extended(keys, scan);
    return i + 1;
  }

  if (is_printable(kind)) {  // Alt with a key
    push_extended(keys, scan_for_alt(kind));
    return 2;
  }
  keys.push_back(kEsc);  // followed by another control key: Esc on its own
  return 1;
}

}  // namespace

DecodedKeys decode_keys(std::string_view pending, int ms_since_first) {
  DecodedKeys out;
  std::size_t pos = 0;
  while (pos < pending.size()) {
    const auto c = static_cast<unsigned char>(pending[pos]);
    if (c == kEsc) {
      const std::size_t length = decode_escape(pending.substr(pos), out.keys);
      if (length > 0) {
        pos += length;
      } else if (pos == 0 && ms_since_first >= kEscapeTimeMs) {
        if (pending.size() == 2 && (pending[1] == '[' || pending[1] == 'O')) {
          // Nothing followed: Alt-[ or Alt-O, which a terminal sends the same way.
          push_extended(out.keys, scan_for_alt(static_cast<unsigned char>(pending[1])));
          pos += 2;
          continue;
        }
        out.keys.push_back(kEsc);  // the rest of it never came: plain bytes follow
        pos += 1;
      } else {
        out.need_more = true;
        break;
      }
      continue;
    }
    switch (c) {
      case '\r': case '\n': out.keys.push_back(13); break;
      case 0x7F: out.keys.push_back(8); break;
      case 0x00: push_extended(out.keys, 3); break;  // Ctrl-@ (Ctrl-Space), as a PC sends it
      default: out.keys.push_back(c); break;
    }
    ++pos;
  }
  out.consumed = pos;
  return out;
}

}  // namespace pelvaro
