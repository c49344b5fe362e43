/*
 * A plain grid without overflow or scrolling: text is cut at the edge, and each method that
 * changes the screen raises the version.
 */
#include "platform/sized_screen.h"

#include <algorithm>

namespace pelvaro {

void SizedScreen::resize(int rows, int cols) {
  // At least 1, so that the clamp in set_cursor has an upper bound no lower than 0.
  rows_ = std::max(rows, 1);
  cols_ = std::max(cols, 1);
  cells_.assign(static_cast<std::size_t>(rows_ * cols_), Cell{});
  cursor_row_ = 0;
  cursor_col_ = 0;
  ++version_;
}

void SizedScreen::clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{});
  cursor_row_ = 0;
  cursor_col_ = 0;
  ++version_;
}

int SizedScreen::write(int row, int col, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    if (col >= cols_) break;
    put(row, col++, static_cast<std::uint8_t>(c), attribute);
  }
  return col;
}

void SizedScreen::set_cursor(int row, int col) {
  cursor_row_ = std::clamp(row, 0, rows_ - 1);
  cursor_col_ = std::clamp(col, 0, cols_ - 1);
  ++version_;
}

}  // namespace pelvaro
