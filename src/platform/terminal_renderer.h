#pragma once
// Turns the screen model into the bytes a terminal needs. The terminal's
// abilities come in a plain struct, read from terminfo once, so that drawing
// itself is a pure function.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/narrow_charset.h"
#include "platform/screen_model.h"
#include "platform/screen_model.h"

namespace pelvaro {

// The terminfo entry of a terminal, kept open for the padding of its cursor
// moves; defined with the renderer.
class Terminfo;

struct TerminalCaps {
  // terminfo strings, their padding already expanded; cup takes (row,
  // column) counted from 0 and is expanded at every move
  std::string cup = "\x1b[%i%p1%d;%p2%dH";
  std::string clear = "\x1b[H\x1b[2J";
  std::string sgr0 = "\x1b[0m";
  std::string bold = "\x1b[1m";
  std::string rev = "\x1b[7m";
  std::string civis = "\x1b[?25l";
  std::string cnorm = "\x1b[?25h";
  // Ready-made colour sequences by ANSI number. With 8 colours 8..15 stay
  // empty and bright foregrounds are drawn bold; with none at all, bold and
  // reverse stand in for colour.
  std::array<std::string, 16> fg;
  std::array<std::string, 16> bg;
  int colors = 0;
  // Writing the bottom-right cell scrolls the screen (margins without the
  // xterm delayed wrap), so that one cell is never drawn.
  bool last_cell_scrolls = false;
  int default_rows = 24;
  int default_cols = 80;
  // Set when the strings come from terminfo: the padding of a cursor move
  // ("$<5>") becomes what the terminal needs through the library's tputs.
  std::shared_ptr<const Terminfo> terminfo;
  // Set where the locale's character set is not UTF-8: every cell goes out
  // through it, lines and blocks between smacs and rmacs.
  std::shared_ptr<const NarrowCharset> narrow;
  std::string smacs;
  std::string rmacs;
};

// ECMA-48 sequences with 16, 8 or 0 colours.
TerminalCaps ansi_caps(int colors);

// The capabilities of $TERM for the terminal on fd; nothing when it cannot
// address the cursor (unknown or dumb), so the screen must go out as text.
// With NO_COLOR set and not empty, no colour (as a terminal without any:
// bold and reverse stand in); in a locale whose set is not UTF-8, `narrow`.
std::optional<TerminalCaps> terminfo_caps(int fd);

// The PC colour number (0..15) as the ANSI one.
int pc_to_ansi_color(int pc);

// How a terminal of rows x cols holds the 80x25 screen. One too small shows
// what fits from the top left, and on one row a notice that the screen needs
// 80x25: the row below the screen when there is one, else the last row.
struct Layout {
  int grid_rows = 0;    // rows of the screen shown
  int grid_cols = 0;    // columns of the screen shown
  int notice_row = -1;  // -1: the screen fits, no notice
  // The lowest row in use, where a prompt that follows must go below.
  int last_row() const { return notice_row >= 0 ? notice_row : grid_rows - 1; }
};
Layout layout_for(int rows, int cols);

// The notice of a terminal of rows x cols that is too small, in CP437; a
// shorter one where that does not fit.
std::string size_notice(int rows, int cols);
// Its attribute: black on light grey, apart from the screen's own colours.
inline constexpr std::uint8_t kAttrNotice = 0x70;

// Bytes that bring a terminal of rows x cols from `previous` (the frame as
// drawn) to `screen`: only the changed cells, clipped to the terminal, the
// colours reset at the end and the cursor wherever the last cell left it.
// Without `previous` the terminal is cleared and every cell drawn, and the
// size notice with them when the terminal is too small.
std::string render_frame(const ScreenModel& screen, const ScreenModel* previous, int rows, int cols,
                         const TerminalCaps& caps);

// The same for a screen as large as the terminal it is drawn on; without a
// `previous` of the same size, everything is drawn afresh.
std::string render_frame(const ScreenModel& screen, const ScreenModel* previous, const TerminalCaps& caps);

// Moves the terminal cursor to (row, col), counted from 0.
std::string cursor_to(const TerminalCaps& caps, int row, int col);

// The screen as UTF-8 text: one line per row, without trailing blanks or
// trailing empty rows.
std::string plain_text(const ScreenModel& screen);

// What a log of the run adds once `printed` has gone out as text: the rows
// whose text has changed since, top to bottom, one line each, rows that are
// blank now left out. `waiting_row`, when not -1, counts as changed: the
// question on it waits for an answer and must be read again.
std::string plain_changes(const ScreenModel& screen, const ScreenModel& printed, int waiting_row);

}  // namespace pelvaro
