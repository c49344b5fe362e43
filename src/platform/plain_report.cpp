#include "platform/plain_report.h"

#include "platform/cp437.h"

namespace pelvaro {
namespace {

// Blanks this many or more part two texts of a row.
constexpr int kGap = 3;

// The PC set's shades, box lines and blocks: what the screen draws with,
// never what it says.
bool drawing(const Cell& c) { return !c.name && c.code_point == 0 && c.glyph >= 0xB0 && c.glyph <= 0xDF; }

bool blank(const Cell& c) { return !c.name && c.code_point == 0 && (c.glyph == ' ' || c.glyph == 0 || drawing(c)); }

void append(std::string& out, const Cell& c) {
  if (c.code_point != 0) {
    append_utf8(out, c.code_point);
  } else {
    append_cp437_utf8(out, c.glyph);
  }
}

// The cells of a line: a row, its overflow, and the rows it wraps onto.
void split(const std::vector<Cell>& cells, std::vector<std::string>& lines) {
  std::string piece;
  int blanks = 0;
  for (const Cell& c : cells) {
    if (blank(c)) {
      ++blanks;
      continue;
    }
    if (!piece.empty() && blanks >= kGap) {
      lines.push_back(piece);
      piece.clear();
    } else if (!piece.empty()) {
      piece.append(static_cast<std::size_t>(blanks), ' ');
    }
    blanks = 0;
    append(piece, c);
  }
  if (!piece.empty()) lines.push_back(piece);
}

}  // namespace

std::vector<std::string> plain_report_lines(const ScreenModel& screen, int first, int last) {
  std::vector<std::string> lines;
  if (first < 0) first = 0;
  if (last >= screen.rows()) last = screen.rows() - 1;
  std::vector<Cell> cells;
  for (int r = first; r <= last; ++r) {
    for (int c = 0; c < screen.cols(); ++c) cells.push_back(screen.at(r, c));
    cells.insert(cells.end(), screen.overflow(r).begin(), screen.overflow(r).end());
    if (screen.wraps(r) && r < last) continue;
    split(cells, lines);
    cells.clear();
  }
  return lines;
}

std::string plain_report(const ScreenModel& screen) {
  // What scrolled off the top first, joined to the screen where it wrapped.
  std::vector<std::string> lines;
  std::vector<Cell> cells;
  for (const ScreenModel::ScrolledRow& row : screen.scrolled()) {
    cells.insert(cells.end(), row.cells.begin(), row.cells.end());
    cells.insert(cells.end(), row.overflow.begin(), row.overflow.end());
    if (row.wraps) continue;
    split(cells, lines);
    cells.clear();
  }
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.cols(); ++c) cells.push_back(screen.at(r, c));
    cells.insert(cells.end(), screen.overflow(r).begin(), screen.overflow(r).end());
    if (screen.wraps(r) && r < screen.rows() - 1) continue;
    split(cells, lines);
    cells.clear();
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace pelvaro
