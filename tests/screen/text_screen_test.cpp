#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelvaro {
namespace {

std::string riga_testo(const ScreenModel& s, int riga, int da, int a) {
  std::string r;
  for (int c = da; c <= a; ++c) r += static_cast<char>(s.at(riga, c).glyph);
  return r;
}

struct CasoNumero {
  std::string modello;
  int colonna;
  std::vector<std::int64_t> valori;
  std::string atteso;  // cells from `colonna` on
  int ultima_colonna;  // where the cursor must be left
};

// Printed by name: the raw bytes of a case would show its padding.
void PrintTo(const CasoNumero& caso, std::ostream* os) { *os << caso.modello; }


class LocprnumTest : public ::testing::TestWithParam<CasoNumero> {};

TEST_P(LocprnumTest, WritesTemplateAndLeavesCursorOnLastCell) {
  const auto& caso = GetParam();
  ScreenModel s;
  for (int c = 0; c < kColumns; ++c) s.put(5, c, '#', 8);
  locprnum(s, caso.colonna, 5, caso.modello, 3, caso.valori);
  const int fine = caso.colonna + static_cast<int>(caso.atteso.size()) - 1;
  EXPECT_EQ(riga_testo(s, 5, caso.colonna, fine), caso.atteso);
  for (int c = caso.colonna; c <= fine; ++c) EXPECT_EQ(s.at(5, c).attribute, 3) << c;
  // Nothing is erased past the last cell written.
  EXPECT_EQ(s.at(5, fine + 1).glyph, '#');
  EXPECT_EQ(s.at(5, fine + 1).attribute, 8);
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_col(), caso.ultima_colonna);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, LocprnumTest,
    ::testing::Values(
        CasoNumero{"\x7F%\n", 3, {42}, "42%", 5},
        CasoNumero{"\x7F%  \n", 3, {0}, "0%  ", 6},
        CasoNumero{"Differenze trovate finora: \x7F\n", 25, {1234}, "Differenze trovate finora: 1234", 55},
        CasoNumero{"Penso che manchino circa \x7F minuti e \x7F secondi...    \n", 3, {150, 5},
                   "Penso che manchino circa 150 minuti e 5 secondi...    ", 56},
        CasoNumero{"\x7F\n", 0, {10005}, "10005", 4},
        CasoNumero{"\x7F\n", 0, {0}, "0", 0},
        // Values past five digits and below zero are written in full.
        CasoNumero{"\x7F|\n", 0, {1234567}, "1234567|", 7},
        CasoNumero{"\x7F|\n", 0, {-42}, "-42|", 3},
        CasoNumero{"\x7F\n", 0, {INT64_MIN}, "-9223372036854775808", 19},
        CasoNumero{"\x7F-\x7F\n", 0, {100, 7}, "100-7", 4},
        CasoNumero{"senza numeri\n", 10, {}, "senza numeri", 21}));

TEST(LocprTest, WritesEachByteAsAGlyphInOneAttribute) {
  ScreenModel s;
  locpr(s, 3, 1, "Non mi hai detto tutto...\n", 3);
  EXPECT_EQ(riga_testo(s, 1, 3, 27), "Non mi hai detto tutto...");
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_col(), 27);
  s.console_write("\n");
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(s.cursor_col(), 0);

  // Control bytes are cells like any other; nothing after the line feed is read.
  locpr(s, 0, 3, std::string_view("\x1b\x00x\nzzz", 7), 4);
  EXPECT_EQ(s.at(3, 0).glyph, 0x1B);
  EXPECT_EQ(s.at(3, 1).glyph, 0x00);
  EXPECT_EQ(s.at(3, 2).glyph, 'x');
  EXPECT_EQ(s.at(3, 3).glyph, ' ');
}

TEST(LocprTest, OnlyALineFeedWritesNothingAndKeepsTheCursor) {
  ScreenModel s;
  cursore(s, 7, 9);
  locpr(s, 3, 1, "\n", 3);
  locprnum(s, 3, 1, "\n", 3, {});
  EXPECT_EQ(s.cursor_row(), 7);
  EXPECT_EQ(s.cursor_col(), 9);
  EXPECT_EQ(s.at(1, 3), Cell{});
}

TEST(LocprTest, OverwritingACellReplacesGlyphAndAttribute) {
  ScreenModel s;
  locpr(s, 3, 4, "\xDB\n", 8);
  locpr(s, 3, 4, "\xDB\n", 3);
  EXPECT_EQ(s.at(4, 3), (Cell{0xDB, 3}));
}

// ripeti writes its text at every column from `da` to `a`: a longer text
// overlaps the next column's, and the cursor stays on the last cell written.
struct CasoRipeti {
  std::string cella;
  int da;
  int a;
  std::string atteso;  // cells 0..9 of row 2
  int riga_cursore;
  int colonna_cursore;
};

TEST(RipetiTest, WritesTheTextAtEachColumnAndLeavesTheCursorOnItsLastCell) {
  const std::vector<CasoRipeti> casi = {
      {"x\n", 2, 5, "  xxxx    ", 2, 5},
      {"ab\n", 1, 3, " aaab     ", 2, 4},
      {"z\n", 4, 4, "    z     ", 2, 4},
      {"q\n", 6, 5, "          ", 7, 9},  // no column: nothing, the cursor where it was
      {"\n", 1, 8, "          ", 7, 9},
  };
  for (const CasoRipeti& caso : casi) {
    ScreenModel s;
    cursore(s, 7, 9);
    ripeti(s, 2, caso.da, caso.a, caso.cella, 5);
    EXPECT_EQ(riga_testo(s, 2, 0, 9), caso.atteso) << caso.cella << caso.da;
    EXPECT_EQ(s.cursor_row(), caso.riga_cursore) << caso.cella << caso.da;
    EXPECT_EQ(s.cursor_col(), caso.colonna_cursore) << caso.cella << caso.da;
    for (int c = 0; c < 10; ++c)
      EXPECT_EQ(s.at(2, c).attribute, caso.atteso[static_cast<std::size_t>(c)] == ' ' ? 7 : 5) << c;
  }
}

TEST(LocprNomeTest, TheTextAfterANameFollowsItsCells) {
  ScreenModel s;
  // "Il file 'łè\x1b' manca.": the name takes three cells, not five.
  const int dopo = locpr_nome(s, 3, 9, "Il file '\n", "\xC5\x82\xC3\xA8\x1b", "' manca.\n", 3);
  EXPECT_EQ(dopo, 3 + 9 + 3 + 8);
  EXPECT_EQ(riga_testo(s, 9, 3, 11), "Il file '");
  EXPECT_EQ(s.at(9, 12), (Cell{'?', 3, 0x142, true}));
  EXPECT_EQ(s.at(9, 13), (Cell{0x8A, 3, 0, true}));
  EXPECT_EQ(s.at(9, 14), (Cell{0x1B, 3, 0, true}));
  EXPECT_EQ(riga_testo(s, 9, 15, 22), "' manca.");
  EXPECT_EQ(s.cursor_row(), 9);
  EXPECT_EQ(s.cursor_col(), 22);
}

TEST(LunghezzaTest, CountsBytesBeforeTheFirstLineFeed) {
  EXPECT_EQ(lunghezza("\n"), 0);
  EXPECT_EQ(lunghezza("abc\ndef\n"), 3);
  EXPECT_EQ(lunghezza(std::string_view("a\0b\n", 4)), 3);
}

TEST(PuliscischermoTest, BlanksEveryCellInGreyAndHomesTheCursor) {
  ScreenModel s;
  locpr(s, 70, 24, "abcdefghij\n", 12);
  puliscischermo(s);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) ASSERT_EQ(s.at(r, c), (Cell{' ', 7}));
  EXPECT_EQ(s.cursor_row(), 0);
  EXPECT_EQ(s.cursor_col(), 0);
}

TEST(StampaTest, OffTheGridIsIgnored) {
  ScreenModel s;
  stampa(s, 'x', 25, 0, 3);
  stampa(s, 'x', 0, 80, 3);
  stampa(s, 'x', -1, -1, 3);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) ASSERT_EQ(s.at(r, c), Cell{});
}

}  // namespace
}  // namespace pelvaro
