#pragma once
// The text screen as the program sees it: 25 rows of 80 cells plus the
// cursor. This is the one truth; renderers only ever read it.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pelvaro {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 7;
  // A character of a name that the PC set lacks, shown in place of the
  // glyph (then '?'); 0 when the glyph is what the cell shows.
  char32_t code_point = 0;
  bool name = false;  // part of a file name: never taken for a drawing
  bool operator==(const Cell&) const = default;
};

// Columns a row keeps past the screen's right edge, for text a plain stream
// can still carry whole (a long name): enough for any path.
inline constexpr int kOverflowColumns = 4096;

class ScreenModel {
 public:
  ScreenModel() { clear(); }

  // Every cell blank in attribute 7, cursor at the top left.
  void clear();

  // One cell, glyph and attribute together. Cells past the right edge are
  // kept apart (overflow), never shown; other cells off the grid are ignored.
  // A blank in the last column drops the row's overflow: its text is gone.
  void put(int row, int col, std::uint8_t glyph, std::uint8_t attribute, char32_t code_point = 0,
           bool name = false) {
    if (row < 0 || row >= kRows || col < 0) return;
    if (col >= kColumns) {
      put_overflow(row, col - kColumns, Cell{glyph, attribute, code_point, name});
      return;
    }
    cells_[row][col] = Cell{glyph, attribute, code_point, name};
    if (col == kColumns - 1 && glyph == ' ' && !name) overflow_[row].clear();
    ++version_;
  }

  // Positions off the grid are clamped onto it.
  void set_cursor(int row, int col) {
    row_ = row < 0 ? 0 : row >= kRows ? kRows - 1 : row;
    col_ = col < 0 ? 0 : col >= kColumns ? kColumns - 1 : col;
    ++version_;
  }

  // Console output: glyphs from the cursor on, each cell keeping its
  // attribute. A line feed goes to column 0 of the next row, a full row
  // continues on the next, and going past the last row scrolls up one row.
  void console_write(std::string_view text);

  // Console output of a file name: one cell per character the terminal
  // draws in one cell (name_glyphs); line feeds in it are glyphs too.
  void console_write_name(std::string_view name);

  const Cell& at(int row, int col) const { return cells_[row][col]; }
  // What was written on a row past its last column, from there on.
  const std::vector<Cell>& overflow(int row) const { return overflow_[row]; }
  // The row's text goes on at the start of the next: console output filled
  // its last column, no line feed ended it.
  bool wraps(int row) const { return wraps_[row]; }

  // A row that scrolling took off the top, kept for a plain stream: the
  // final report written as text must not lose what the screen no longer shows.
  struct ScrolledRow {
    std::array<Cell, kColumns> cells;
    std::vector<Cell> overflow;
    bool wraps = false;
  };
  // Since the last clear, oldest first; at most kScrolledRows.
  const std::vector<ScrolledRow>& scrolled() const { return scrolled_; }
  static constexpr std::size_t kScrolledRows = 10000;
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }

  // Grows on every change, so a renderer can tell when there is nothing new.
  std::uint64_t version() const { return version_; }

 private:
  void newline();
  void put_overflow(int row, int at, const Cell& cell);

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  std::array<std::vector<Cell>, kRows> overflow_{};
  std::array<bool, kRows> wraps_{};
  std::vector<ScrolledRow> scrolled_;
  int row_ = 0;
  int col_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace pelvaro
