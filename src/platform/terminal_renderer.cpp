#include "platform/terminal_renderer.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cp437.h"

// Last: term.h defines capability names (lines, newline, tab...) as macros.
#include <term.h>

namespace pelvaro {

namespace {

// tputs hands its output, byte by byte, to a bare function with no pointer of
// ours; the string being filled is reached through this, set only for the call.
thread_local std::string* tputs_sink = nullptr;

int append_to_sink(int byte) {
  tputs_sink->push_back(static_cast<char>(byte));
  return byte;
}

// Padding through the library's own routine, for the terminal now current.
std::string expand_padding(const char* s, int affected) {
  std::string out;
  tputs_sink = &out;
  tputs(s, affected, append_to_sink);
  tputs_sink = nullptr;
  return out;
}

}  // namespace

class Terminfo {
 public:
  explicit Terminfo(TERMINAL* terminal) : terminal_(terminal) {}
  ~Terminfo() { del_curterm(terminal_); }
  Terminfo(const Terminfo&) = delete;
  Terminfo& operator=(const Terminfo&) = delete;

  // The library's padding depends on the current terminal (its pad
  // character, its speed, whether it pauses output by XON/XOFF instead).
  std::string expand(const char* s, int affected) const {
    TERMINAL* const previous = set_curterm(terminal_);
    std::string out = expand_padding(s, affected);
    set_curterm(previous);
    return out;
  }

 private:
  TERMINAL* terminal_;
};

namespace {

bool is_blank(const Cell& cell) { return cell.code_point == 0 && (cell.glyph == ' ' || cell.glyph == 0); }

void append_cell(std::string& out, const Cell& cell) {
  if (cell.code_point != 0) {
    append_utf8(out, cell.code_point);
  } else {
    append_cp437_utf8(out, cell.glyph);
  }
}

std::string attribute_sequence(std::uint8_t attribute, const TerminalCaps& caps) {
  const int fg = pc_to_ansi_color(attribute & 0x0F);
  const int bg = pc_to_ansi_color(attribute >> 4);
  std::string s = caps.sgr0;
  if (caps.colors >= 16) {
    s += caps.fg[fg];
    s += caps.bg[bg];
  } else if (caps.colors >= 8) {
    // The bright foregrounds as bold. The Linux console, the usual terminal
    // with 8 colours, has no bold face: it shows bold by setting the
    // intensity bit of the PC attribute, so bold black is its colour 8, the
    // dark grey of the PC palette (and bold red its light red). Dim is no
    // way out: the console draws it in one colour of its own, and its
    // terminfo entry (ncv) rules out dim together with colours.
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

// One row as UTF-8, without its trailing blanks.
std::string row_text(const ScreenModel& screen, int row) {
  int end = screen.cols();
  while (end > 0 && is_blank(screen.at(row, end - 1))) --end;
  std::string out;
  for (int c = 0; c < end; ++c) append_cell(out, screen.at(row, c));
  return out;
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
  const auto cup = terminfo_string("cup");
  if (!cup) {
    del_curterm(cur_term);
    return std::nullopt;
  }
  TerminalCaps caps = ansi_caps(tigetnum("colors"));
  caps.cup = *cup;
  const int all_lines = std::max(tigetnum("lines"), 1);
  // Copied with their padding ("$<50>" and the like) expanded, never as
  // they stand: a terminal would show the padding as text.
  const std::pair<const char*, std::string*> strings[] = {
      {"clear", &caps.clear}, {"sgr0", &caps.sgr0},   {"bold", &caps.bold},
      {"rev", &caps.rev},     {"civis", &caps.civis}, {"cnorm", &caps.cnorm},
  };
  for (const auto& [name, field] : strings) {
    if (auto s = terminfo_string(name)) *field = expand_padding(s->c_str(), all_lines);
  }
  const auto setaf = terminfo_string("setaf");
  const auto setab = terminfo_string("setab");
  for (int i = 0; i < caps.colors; ++i) {
    if (setaf) caps.fg[i] = expand_padding(tiparm(setaf->c_str(), i), 1);
    if (setab) caps.bg[i] = expand_padding(tiparm(setab->c_str(), i), 1);
  }
  if (const char* no_color = std::getenv("NO_COLOR"); no_color != nullptr && *no_color != '\0') {
    caps.colors = 0;
    caps.fg = {};
    caps.bg = {};
  }
  const auto smacs = terminfo_string("smacs");
  const auto rmacs = terminfo_string("rmacs");
  const auto acsc = terminfo_string("acsc");
  // The line-drawing set only where the terminal says how to enter and leave it.
  caps.narrow = NarrowCharset::for_locale(smacs && rmacs && acsc ? *acsc : std::string());
  if (caps.narrow && smacs && rmacs) {
    caps.smacs = expand_padding(smacs->c_str(), 1);
    caps.rmacs = expand_padding(rmacs->c_str(), 1);
  }
  caps.last_cell_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  if (const int n = tigetnum("lines"); n > 0) caps.default_rows = n;
  if (const int n = tigetnum("cols"); n > 0) caps.default_cols = n;
  // Kept for the cursor moves; no longer current, so that the next setup
  // makes an entry of its own instead of taking this one over.
  caps.terminfo = std::make_shared<const Terminfo>(set_curterm(nullptr));
  return caps;
}

std::string cursor_to(const TerminalCaps& caps, int row, int col) {
  const char* s = tiparm(caps.cup.c_str(), row, col);
  if (s == nullptr) return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  const std::string move(s);
  return caps.terminfo ? caps.terminfo->expand(move.c_str(), 1) : move;
}

Layout layout_for(int rows, int cols) {
  Layout layout;
  if (rows <= 0 || cols <= 0) return layout;
  layout.grid_cols = std::min(cols, kColumns);
  if (rows >= kRows && cols >= kColumns) {
    layout.grid_rows = kRows;
  } else if (rows > kRows) {
    layout.grid_rows = kRows;
    layout.notice_row = kRows;
  } else {
    layout.grid_rows = rows - 1;
    layout.notice_row = rows - 1;
  }
  return layout;
}

std::string size_notice(int rows, int cols) {
  const std::string need = std::to_string(kColumns) + "x" + std::to_string(kRows);
  std::string notice = "Terminale " + std::to_string(cols) + "x" + std::to_string(rows) + ": servono almeno " + need;
  // Too narrow for it all: what matters is the size needed.
  if (static_cast<int>(notice.size()) > cols) notice = "Servono " + need;
  return notice;
}

namespace {

// The drawing itself, for either program's screen: the cells of its top
// left height x width corner that differ from `previous`, and on a full
// redraw the size notice on notice_row (none when it is -1).
std::string render_cells(const ScreenModel& screen, const ScreenModel* previous, int height, int width, int notice_row,
                         int rows, int cols, const TerminalCaps& caps) {
  std::string out;
  if (previous == nullptr) out += caps.sgr0 + caps.clear;  // cleared in the default colours
  int at_row = -1;  // where the terminal cursor is, -1 when unknown
  int at_col = -1;
  int attribute = -1;
  bool line_set = false;  // the terminal draws from its line-drawing set
  const auto draw = [&](int r, int c, const Cell& cell) {
    if (caps.last_cell_scrolls && r == rows - 1 && c == cols - 1) return;
    if (r != at_row || c != at_col) out += cursor_to(caps, r, c);
    if (cell.attribute != attribute) {
      // Left first: some terminals' sgr0 leaves the set, some do not.
      if (line_set) out += caps.rmacs;
      line_set = false;
      out += attribute_sequence(cell.attribute, caps);
      attribute = cell.attribute;
    }
    if (caps.narrow) {
      const NarrowGlyph g = caps.narrow->glyph(cell.code_point != 0 ? cell.code_point : cp437_to_unicode(cell.glyph));
      if (g.line_drawing != line_set) out += g.line_drawing ? caps.smacs : caps.rmacs;
      line_set = g.line_drawing;
      out += g.bytes;
    } else {
      append_cell(out, cell);
    }
    at_row = r;
    at_col = c + 1;  // past the last column the wrap is pending: never matched
  };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const Cell& cell = screen.at(r, c);
      if (previous == nullptr || !(previous->at(r, c) == cell)) draw(r, c, cell);
    }
  }
  // The size is only ever new with a full redraw, and so is the notice.
  if (previous == nullptr && notice_row >= 0) {
    const std::string notice = size_notice(rows, cols);
    const int notice_width = std::min(static_cast<int>(notice.size()), cols);
    for (int c = 0; c < notice_width; ++c) {
      draw(notice_row, c, Cell{static_cast<std::uint8_t>(notice[static_cast<std::size_t>(c)]), kAttrNotice});
    }
  }
  if (line_set) out += caps.rmacs;
  if (attribute != -1) out += caps.sgr0;
  return out;
}

}  // namespace

std::string render_frame(const ScreenModel& screen, const ScreenModel* previous, int rows, int cols,
                         const TerminalCaps& caps) {
  const Layout layout = layout_for(rows, cols);
  return render_cells(screen, previous, layout.grid_rows, layout.grid_cols, layout.notice_row, rows, cols, caps);
}

std::string render_frame(const ScreenModel& screen, const ScreenModel* previous, const TerminalCaps& caps) {
  const bool same_size = previous != nullptr && previous->rows() == screen.rows() && previous->cols() == screen.cols();
  return render_cells(screen, same_size ? previous : nullptr, screen.rows(), screen.cols(), -1, screen.rows(),
                      screen.cols(), caps);
}

std::string plain_text(const ScreenModel& screen) {
  std::string out;
  std::size_t kept = 0;  // length of out up to the last row with text
  for (int r = 0; r < screen.rows(); ++r) {
    const std::string line = row_text(screen, r);
    out += line;
    out += '\n';
    if (!line.empty()) kept = out.size();
  }
  out.resize(kept);
  return out;
}

std::string plain_changes(const ScreenModel& screen, const ScreenModel& printed, int waiting_row) {
  std::string out;
  for (int r = 0; r < screen.rows(); ++r) {
    const std::string line = row_text(screen, r);
    if (line.empty()) continue;
    if (r != waiting_row && line == row_text(printed, r)) continue;
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace pelvaro
