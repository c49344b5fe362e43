#pragma once
// The text screen as the program sees it: 25 rows of 80 cells plus the
// cursor. This is the one truth; renderers only ever read it.

#include <array>
#include <cstdint>
#include <string_view>

namespace pelvaro {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 7;
  // A character of a name that the PC set lacks, shown in place of the
  // glyph (then '?'); 0 when the glyph is what the cell shows.
  char32_t code_point = 0;
  bool operator==(const Cell&) const = default;
};

class ScreenModel {
 public:
  ScreenModel() { clear(); }

  // Every cell blank in attribute 7, cursor at the top left.
  void clear();

  // One cell, glyph and attribute together; cells off the grid are ignored.
  void put(int row, int col, std::uint8_t glyph, std::uint8_t attribute, char32_t code_point = 0) {
    if (row < 0 || row >= kRows || col < 0 || col >= kColumns) return;
    cells_[row][col] = Cell{glyph, attribute, code_point};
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
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }

  // Grows on every change, so a renderer can tell when there is nothing new.
  std::uint64_t version() const { return version_; }

 private:
  void newline();

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int row_ = 0;
  int col_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace pelvaro
