#include "platform/screen_model.h"

#include <algorithm>

#include "platform/name_glyphs.h"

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
    Cell& cell = cells_[row_][col_];
    cell.glyph = static_cast<std::uint8_t>(c);
    cell.code_point = 0;
    if (++col_ == kColumns) newline();
  }
  ++version_;
}

void ScreenModel::console_write_name(std::string_view name) {
  for (const NameGlyph& g : name_glyphs(name)) {
    Cell& cell = cells_[row_][col_];
    cell.glyph = g.glyph;
    cell.code_point = g.code_point;
    if (++col_ == kColumns) newline();
  }
  ++version_;
}

}  // namespace pelvaro
