#include "platform/screen_model.h"

#include <algorithm>

#include "platform/name_glyphs.h"

namespace pelvaro {

void ScreenModel::clear() {
  for (auto& row : cells_) row.fill(Cell{});
  for (auto& row : overflow_) row.clear();
  wraps_.fill(false);
  scrolled_.clear();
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
  if (scrolled_.size() < kScrolledRows) scrolled_.push_back({cells_[0], overflow_[0], wraps_[0]});
  // Scrolling keeps each cell's attribute with its glyph, as video memory does.
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_[kRows - 1].fill(Cell{});
  std::move(overflow_.begin() + 1, overflow_.end(), overflow_.begin());
  overflow_[kRows - 1].clear();
  std::move(wraps_.begin() + 1, wraps_.end(), wraps_.begin());
  wraps_[kRows - 1] = false;
}

void ScreenModel::put_overflow(int row, int at, const Cell& cell) {
  if (at >= kOverflowColumns) return;
  std::vector<Cell>& cells = overflow_[row];
  if (static_cast<std::size_t>(at) >= cells.size()) cells.resize(static_cast<std::size_t>(at) + 1);
  cells[static_cast<std::size_t>(at)] = cell;
  ++version_;
}

void ScreenModel::console_write(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      wraps_[row_] = false;
      newline();
      continue;
    }
    Cell& cell = cells_[row_][col_];
    cell.glyph = static_cast<std::uint8_t>(c);
    cell.code_point = 0;
    cell.name = false;
    if (++col_ == kColumns) {
      wraps_[row_] = true;
      newline();
    }
  }
  ++version_;
}

void ScreenModel::console_write_name(std::string_view name) {
  for (const NameGlyph& g : name_glyphs(name)) {
    Cell& cell = cells_[row_][col_];
    cell.glyph = g.glyph;
    cell.code_point = g.code_point;
    cell.name = true;
    if (++col_ == kColumns) {
      wraps_[row_] = true;
      newline();
    }
  }
  ++version_;
}

}  // namespace pelvaro
