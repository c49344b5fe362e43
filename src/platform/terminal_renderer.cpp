#include "platform/terminal_renderer.h"

#include <algorithm>

#include "platform/cp437.h"

// Last: term.h defines capability names (lines, newline, tab...) as macros.
#include <term.h>

namespace pelvaro {

namespace {

bool is_blank(std::uint8_t glyph) { return glyph == ' ' || glyph == 0; }

std::string attribute_sequence(std::uint8_t attribute, const TerminalCaps& caps) {
  const int fg = pc_to_ansi_color(attribute & 0x0F);
  const int bg = pc_to_ansi_color(attribute >> 4);
  std::string s = caps.sgr0;
  if (caps.colors >= 16) {
    s += caps.fg[fg];
    s += caps.bg[bg];
  } else if (caps.colors >= 8) {
    if (fg >= 8) s += caps.bold;
    s += caps.fg[fg & 7];
    s += caps.bg[bg & 7];
  } else {
    if (fg >= 8) s += caps.bold;
    if ((bg & 7) == 7) s += caps.rev;  // a light bar: the one thing worth keeping
  }
  return s;
}

std::optional<std::string> terminfo_string(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::nullopt;
  return std::string(s);
}

}  // namespace

int pc_to_ansi_color(int pc) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc & 7] | (pc & 8);
}

TerminalCaps ansi_caps(int colors) {
  TerminalCaps caps;
  caps.colors = colors >= 16 ? 16 : colors >= 8 ? 8 : 0;
  for (int i = 0; i < caps.colors; ++i) {
    const std::string n = std::to_string(i & 7);
    caps.fg[i] = (i < 8 ? "\x1b[3" : "\x1b[9") + n + "m";
    caps.bg[i] = (i < 8 ? "\x1b[4" : "\x1b[10") + n + "m";
  }
  return caps;
}

std::optional<TerminalCaps> terminfo_caps(int fd) {
  int error = 0;
  if (setupterm(nullptr, fd, &error) != 0) return std::nullopt;
  std::optional<TerminalCaps> result;
  if (auto cup = terminfo_string("cup")) {
    TerminalCaps caps = ansi_caps(tigetnum("colors"));
    caps.cup = *cup;
    const std::pair<const char*, std::string*> strings[] = {
        {"clear", &caps.clear}, {"sgr0", &caps.sgr0},   {"bold", &caps.bold},
        {"rev", &caps.rev},     {"civis", &caps.civis}, {"cnorm", &caps.cnorm},
    };
    for (const auto& [name, field] : strings) {
      if (auto s = terminfo_string(name)) *field = *s;
    }
    const auto setaf = terminfo_string("setaf");
    const auto setab = terminfo_string("setab");
    for (int i = 0; i < caps.colors; ++i) {
      if (setaf) caps.fg[i] = tiparm(setaf->c_str(), i);
      if (setab) caps.bg[i] = tiparm(setab->c_str(), i);
    }
    caps.last_cell_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    if (const int n = tigetnum("lines"); n > 0) caps.default_rows = n;
    if (const int n = tigetnum("cols"); n > 0) caps.default_cols = n;
    result = std::move(caps);
  }
  del_curterm(cur_term);  // everything needed has been copied out
  return result;
}

std::string cursor_to(const TerminalCaps& caps, int row, int col) {
  const char* s = tiparm(caps.cup.c_str(), row, col);
  if (s != nullptr) return s;
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

std::string render_frame(const ScreenModel& screen, const ScreenModel* previous, int rows, int cols,
                         const TerminalCaps& caps) {
  std::string out;
  if (previous == nullptr) out += caps.sgr0 + caps.clear;  // cleared in the default colours
  const int height = std::min(rows, kRows);
  const int width = std::min(cols, kColumns);
  int at_row = -1;  // where the terminal cursor is, -1 when unknown
  int at_col = -1;
  int attribute = -1;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const Cell& cell = screen.at(r, c);
      if (previous != nullptr && previous->at(r, c) == cell) continue;
      if (caps.last_cell_scrolls && r == rows - 1 && c == cols - 1) continue;
      if (r != at_row || c != at_col) out += cursor_to(caps, r, c);
      if (cell.attribute != attribute) {
        out += attribute_sequence(cell.attribute, caps);
        attribute = cell.attribute;
      }
      append_cp437_utf8(out, cell.glyph);
      at_row = r;
      at_col = c + 1;  // past the last column the wrap is pending: never matched
    }
  }
  if (attribute != -1) out += caps.sgr0;
  return out;
}

std::string plain_text(const ScreenModel& screen) {
  std::string out;
  std::size_t kept = 0;  // length of out up to the last row with text
  for (int r = 0; r < kRows; ++r) {
    int end = kColumns;
    while (end > 0 && is_blank(screen.at(r, end - 1).glyph)) --end;
    for (int c = 0; c < end; ++c) append_cp437_utf8(out, screen.at(r, c).glyph);
    out += '\n';
    if (end > 0) kept = out.size();
  }
  out.resize(kept);
  return out;
}

}  // namespace pelvaro
