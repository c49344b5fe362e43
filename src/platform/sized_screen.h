#pragma once
// A text screen of any size, for programs that fill the whole terminal:
// the same cells as the 25x80 ScreenModel, rows x cols of them.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/screen_model.h"

namespace pelvaro {

class SizedScreen {
 public:
  SizedScreen(int rows = kRows, int cols = kColumns) { resize(rows, cols); }

  // A new size, every cell blank.
  void resize(int rows, int cols);
  // Every cell blank in attribute 7, cursor at the top left.
  void clear();

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Cells off the grid are ignored.
  void put(int row, int col, std::uint8_t glyph, std::uint8_t attribute) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
    Cell& cell = cells_[static_cast<std::size_t>(row * cols_ + col)];
    const Cell now{glyph, attribute};
    if (cell == now) return;
    cell = now;
    ++version_;
  }
  // Glyphs of text from (row, col) on, cut at the right edge; returns the
  // column after the last one written.
  int write(int row, int col, std::string_view text, std::uint8_t attribute);
  // Positions off the grid are clamped onto it.
  void set_cursor(int row, int col);

  const Cell& at(int row, int col) const { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }

  // Grows on every change, so a renderer can tell when there is nothing new.
  std::uint64_t version() const { return version_; }

 private:
  int rows_ = 0;
  int cols_ = 0;
  std::vector<Cell> cells_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace pelvaro
