#include "platform/screen_model.h"

#include <algorithm>

namespace pelvaro {

void ScreenModel::clear() {
  for (auto& row : cells_) row.fill(Cell{});
  row_ = 0;
  col_ = 0;
  ++version_;
}

void ScreenModel::newline() {
  col_ = 0;
  if (row_ + 1 < kRows) {
    ++row_;
    return;
  }
  // Scrolling keeps each cell's attribute with its glyph, as video memory does.
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_[kRows - 1].fill(Cell{});
}

void ScreenModel::console_write(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      newline();
      continue;
    }
    cells_[row_][col_].glyph = static_cast<std::uint8_t>(c);
    if (++col_ == kColumns) newline();
  }
  ++version_;
}

}  // namespace pelvaro
