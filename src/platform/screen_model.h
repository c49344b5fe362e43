#pragma once
// The text screen as the program sees it: 25 rows of 80 cells plus the
// cursor. This is the one truth; renderers only ever read it.

#include <array>
#include <cstdint>
#include <string_view>

namespace pelvaro {

inline constexpr int kRighe = 25;
inline constexpr int kColonne = 80;

struct Cella {
  std::uint8_t glifo = ' ';
  std::uint8_t attributo = 7;
  // A character of a name that the PC set lacks, shown in place of the
  // glyph (then '?'); 0 when the glyph is what the cell shows.
  char32_t carattere = 0;
  bool operator==(const Cella&) const = default;
};

class ScreenModel {
 public:
  ScreenModel() { clear(); }

  // Every cell blank in attribute 7, cursor at the top left.
  void clear();

  // One cell, glyph and attribute together; cells off the grid are ignored.
  void put(int riga, int colonna, std::uint8_t glifo, std::uint8_t attributo, char32_t carattere = 0) {
    if (riga < 0 || riga >= kRighe || colonna < 0 || colonna >= kColonne) return;
    celle_[riga][colonna] = Cella{glifo, attributo, carattere};
    ++versione_;
  }

  // Positions off the grid are clamped onto it.
  void set_cursor(int riga, int colonna) {
    riga_ = riga < 0 ? 0 : riga >= kRighe ? kRighe - 1 : riga;
    colonna_ = colonna < 0 ? 0 : colonna >= kColonne ? kColonne - 1 : colonna;
    ++versione_;
  }

  // Console output: glyphs from the cursor on, each cell keeping its
  // attribute. A line feed goes to column 0 of the next row, a full row
  // continues on the next, and going past the last row scrolls up one row.
  void console_write(std::string_view testo);

  // Console output of a file name: one cell per character the terminal
  // draws in one cell (name_glyphs); line feeds in it are glyphs too.
  void console_write_name(std::string_view nome);

  const Cella& at(int riga, int colonna) const { return celle_[riga][colonna]; }
  int cursor_row() const { return riga_; }
  int cursor_col() const { return colonna_; }

  // Grows on every change, so a renderer can tell when there is nothing new.
  std::uint64_t version() const { return versione_; }

 private:
  void newline();

  std::array<std::array<Cella, kColonne>, kRighe> celle_{};
  int riga_ = 0;
  int colonna_ = 0;
  std::uint64_t versione_ = 0;
};

}  // namespace pelvaro
