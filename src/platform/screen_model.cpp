/*
 * Keeps the grid as one row-major vector of cells, with each row's overflow and wrap flag in
 * parallel vectors that must move together when the screen scrolls. Positioned writing takes
 * explicit coordinates and leaves the cursor alone, while console output writes at the cursor and
 * advances it, scrolling at the bottom. Changes raise the version counter that renderers compare.
 */
#include "platform/screen_model.h"

#include <algorithm>

#include "platform/name_glyphs.h"

namespace pelvaro {

void ScreenModel::resize(int rows, int cols) {
  rows_ = std::max(rows, 1);
  cols_ = std::max(cols, 1);
  cells_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), Cell{});
  overflow_.assign(static_cast<std::size_t>(rows_), {});
  wraps_.assign(static_cast<std::size_t>(rows_), 0);
  scrolled_.clear();
  row_ = 0;
  col_ = 0;
  ++version_;
}

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{});
  for (auto& row : overflow_) row.clear();
  std::fill(wraps_.begin(), wraps_.end(), 0);
  scrolled_.clear();
  row_ = 0;
  col_ = 0;
  ++version_;
}

// The range is split at the right edge: on 80 columns, 78 to 82 sets cells 78 and 79, then
// overflow positions 0 to 2. However many grid cells change, they raise the version once.
void ScreenModel::fill(int row, int from, int to, std::uint8_t glyph, std::uint8_t attribute) {
  if (row < 0 || row >= rows_ || to < from) return;
  const Cell now{glyph, attribute};
  const int first = std::max(from, 0);
  const int last = std::min(to, cols_ - 1);
  Cell* cells = cells_.data() + index(row, 0);
  bool changed = false;
  for (int c = first; c <= last; ++c) {
    if (cells[c] == now) continue;
    cells[c] = now;
    changed = true;
  }
  if (changed) ++version_;
  if (last == cols_ - 1 && glyph == ' ' && !overflow_[static_cast<std::size_t>(row)].empty()) {
    overflow_[static_cast<std::size_t>(row)].clear();
    ++version_;
  }
  for (int c = std::max(from, cols_); c <= to; ++c) put_overflow(row, c - cols_, now);
}

// Writing "abcd" at column 78 of 80 stores "ab" and returns 80; the rest does not go to the
// overflow.
int ScreenModel::write(int row, int col, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    if (col >= cols_) break;
    put(row, col++, static_cast<std::uint8_t>(c), attribute);
  }
  return col;
}

// Does not raise the version itself; the console writers do so once they finish.
void ScreenModel::newline() {
  col_ = 0;
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  const auto width = static_cast<std::ptrdiff_t>(cols_);
  // The top row must be saved before the moves below overwrite it. Once the store is full, later
  // rows scroll away unsaved and the oldest stay.
  if (scrolled_.size() < kScrolledRows)
    scrolled_.push_back({std::vector<Cell>(cells_.begin(), cells_.begin() + width), overflow_[0], wraps_[0] != 0});
  // Scrolling keeps each cell's attribute with its glyph, as video memory does.
  std::move(cells_.begin() + width, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width, cells_.end(), Cell{});
  std::move(overflow_.begin() + 1, overflow_.end(), overflow_.begin());
  overflow_.back().clear();
  std::move(wraps_.begin() + 1, wraps_.end(), wraps_.begin());
  wraps_.back() = 0;
}

void ScreenModel::put_overflow(int row, int at, const Cell& cell) {
  if (at >= kOverflowColumns) return;
  std::vector<Cell>& cells = overflow_[static_cast<std::size_t>(row)];
  // Any gap is filled with default blanks: position 5 on an empty overflow makes six cells.
  if (static_cast<std::size_t>(at) >= cells.size()) cells.resize(static_cast<std::size_t>(at) + 1);
  cells[static_cast<std::size_t>(at)] = cell;
  ++version_;
}

void ScreenModel::console_write(std::string_view text, int attribute) {
  for (char c : text) {
    if (c == '\n') {
      wraps_[static_cast<std::size_t>(row_)] = 0;
      newline();
      continue;
    }
    Cell& cell = at_cursor();
    cell.glyph = static_cast<std::uint8_t>(c);
    cell.code_point = 0;
    cell.name = false;
    if (attribute >= 0) cell.attribute = static_cast<std::uint8_t>(attribute);
    if (++col_ == cols_) {
      // The flag must be set before newline, which changes row_ or, on the last row, shifts the
      // flags up along with the cells.
      wraps_[static_cast<std::size_t>(row_)] = 1;
      newline();
    }
  }
  ++version_;
}

void ScreenModel::console_write_name(std::string_view name, int attribute) {
  for (const NameGlyph& g : name_glyphs(name)) {
    Cell& cell = at_cursor();
    cell.glyph = g.glyph;
    cell.code_point = g.code_point;
    // Marks even a blank as part of the name, so the plain report does not split the name at a run
    // of spaces.
    cell.name = true;
    if (attribute >= 0) cell.attribute = static_cast<std::uint8_t>(attribute);
    if (++col_ == cols_) {
      wraps_[static_cast<std::size_t>(row_)] = 1;
      newline();
    }
  }
  ++version_;
}

}  // namespace pelvaro
