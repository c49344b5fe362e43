#pragma once
// The text screen as a program sees it: rows of cells plus the cursor, 25
// rows of 80 for pelvaro, the terminal's own size for the viewer. This is
// the one truth; renderers only ever read it.

#include <cstdint>
#include <string_view>
#include <vector>

namespace pelvaro {

// pelvaro's screen, the one its layout is drawn for.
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
  explicit ScreenModel(int rows = kRows, int cols = kColumns) { resize(rows, cols); }

  // A new size (at least one cell), every cell blank, cursor at the top left.
  void resize(int rows, int cols);
  // Every cell blank in attribute 7, cursor at the top left.
  void clear();

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // One cell, glyph and attribute together. Cells past the right edge are
  // kept apart (overflow), never shown; other cells off the grid are ignored.
  // A blank in the last column drops the row's overflow: its text is gone.
  // Writing a cell as it already is is no change.
  void put(int row, int col, std::uint8_t glyph, std::uint8_t attribute, char32_t code_point = 0,
           bool name = false) {
    if (row < 0 || row >= rows_ || col < 0) return;
    if (col >= cols_) {
      put_overflow(row, col - cols_, Cell{glyph, attribute, code_point, name});
      return;
    }
    if (col == cols_ - 1 && glyph == ' ' && !name && !overflow_[static_cast<std::size_t>(row)].empty()) {
      overflow_[static_cast<std::size_t>(row)].clear();
      ++version_;
    }
    Cell& cell = cells_[index(row, col)];
    const Cell now{glyph, attribute, code_point, name};
    if (cell == now) return;
    cell = now;
    ++version_;
  }

  // Columns from..to of a row, each as put would write it: the box, the
  // track and the blanks that every pair of a directory draws again.
  void fill(int row, int from, int to, std::uint8_t glyph, std::uint8_t attribute);

  // Glyphs of text from (row, col) on, cut at the right edge; returns the
  // column after the last one written.
  int write(int row, int col, std::string_view text, std::uint8_t attribute);

  // Positions off the grid are clamped onto it. Inline: the text routines
  // move the cursor after every cell they write.
  void set_cursor(int row, int col) {
    row_ = row < 0 ? 0 : row >= rows_ ? rows_ - 1 : row;
    col_ = col < 0 ? 0 : col >= cols_ ? cols_ - 1 : col;
    ++version_;
  }

  // Console output: glyphs from the cursor on, each cell keeping its
  // attribute (or, given one from 0 to 255, taking it). A line feed goes to
  // column 0 of the next row, a full row continues on the next, and going
  // past the last row scrolls up one row.
  void console_write(std::string_view text, int attribute = -1);

  // Console output of a file name: one cell per character the terminal
  // draws in one cell (name_glyphs); line feeds in it are glyphs too.
  void console_write_name(std::string_view name, int attribute = -1);

  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  // What was written on a row past its last column, from there on.
  const std::vector<Cell>& overflow(int row) const { return overflow_[static_cast<std::size_t>(row)]; }
  // The row's text goes on at the start of the next: console output filled
  // its last column, no line feed ended it.
  bool wraps(int row) const { return wraps_[static_cast<std::size_t>(row)] != 0; }

  // A row that scrolling took off the top, kept for a plain stream: the
  // final report written as text must not lose what the screen no longer shows.
  struct ScrolledRow {
    std::vector<Cell> cells;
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
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col);
  }
  void newline();
  void put_overflow(int row, int at, const Cell& cell);
  // The cell at the cursor, for console output.
  Cell& at_cursor() { return cells_[index(row_, col_)]; }

  int rows_ = 0;
  int cols_ = 0;
  std::vector<Cell> cells_;
  std::vector<std::vector<Cell>> overflow_;
  std::vector<char> wraps_;
  std::vector<ScrolledRow> scrolled_;
  int row_ = 0;
  int col_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace pelvaro
