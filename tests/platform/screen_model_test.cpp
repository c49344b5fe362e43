#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace pelvaro {
namespace {

TEST(ConsoleWriteTest, KeepsAttributesAndFollowsLineFeeds) {
  ScreenModel s;
  s.put(4, 2, 'a', 3);
  s.set_cursor(4, 2);
  s.console_write("xy\nz");
  EXPECT_EQ(s.at(4, 2), (Cell{'x', 3}));
  EXPECT_EQ(s.at(4, 3), (Cell{'y', 7}));
  EXPECT_EQ(s.at(5, 0).glyph, 'z');
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_col(), 1);
}

TEST(ConsoleWriteTest, AFullRowContinuesOnTheNext) {
  ScreenModel s;
  s.set_cursor(2, 78);
  s.console_write("abc");
  EXPECT_EQ(s.at(2, 78).glyph, 'a');
  EXPECT_EQ(s.at(2, 79).glyph, 'b');
  EXPECT_EQ(s.at(3, 0).glyph, 'c');
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_col(), 1);
}

TEST(ConsoleWriteTest, PastTheLastRowScrollsUpOneRow) {
  ScreenModel s;
  s.put(0, 0, 'T', 12);
  s.put(1, 0, 'S', 4);
  s.set_cursor(24, 0);
  s.console_write("ultima\nnuova");
  EXPECT_EQ(s.at(0, 0), (Cell{'S', 4}));  // row 1 moved up with its attribute
  EXPECT_EQ(s.at(23, 0).glyph, 'u');
  EXPECT_EQ(s.at(24, 0).glyph, 'n');
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.cursor_col(), 5);
}

TEST(ConsoleWriteTest, ControlBytesOtherThanLineFeedAreGlyphs) {
  ScreenModel s;
  s.console_write(std::string("\x1b[2J\r\t\a", 7));
  EXPECT_EQ(s.at(0, 0).glyph, 0x1B);
  EXPECT_EQ(s.at(0, 4).glyph, '\r');
  EXPECT_EQ(s.cursor_col(), 7);
}

// A name goes out one cell per character; what follows it starts right
// after its last cell.
TEST(ConsoleWriteTest, ANameTakesOneCellPerCharacter) {
  ScreenModel s;
  s.put(2, 0, 'x', 3);
  s.put(2, 1, 'x', 3);
  s.set_cursor(2, 0);
  s.console_write_name("\xC5\x82\xC3\xA8\n");
  s.console_write("'");
  // Each cell marked as a name's, so no drawing is ever taken for one.
  EXPECT_EQ(s.at(2, 0), (Cell{'?', 3, 0x142, true}));
  EXPECT_EQ(s.at(2, 1), (Cell{0x8A, 3, 0, true}));
  EXPECT_EQ(s.at(2, 2), (Cell{0x0A, 7, 0, true}));  // a line feed in a name is a glyph
  EXPECT_EQ(s.at(2, 3), (Cell{'\'', 7}));
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(s.cursor_col(), 4);
  // Anything written over such a cell is a glyph again.
  s.set_cursor(2, 0);
  s.console_write("a");
  EXPECT_EQ(s.at(2, 0), (Cell{'a', 3}));
  s.put(2, 0, 'b', 3);
  EXPECT_EQ(s.at(2, 0), (Cell{'b', 3}));
}

TEST(ScreenModelTest, VersionGrowsOnEveryChange) {
  ScreenModel s;
  const auto v0 = s.version();
  s.put(0, 0, 'x', 3);
  const auto v1 = s.version();
  s.console_write("a");
  EXPECT_LT(v0, v1);
  EXPECT_LT(v1, s.version());
}

// What runs past the right edge is kept for a plain stream, and so is
// whether console output wrapped a row onto the next.
TEST(ScreenModelTest, OverflowAndWrapsMoveWithTheRowsAndGoWithAClear) {
  ScreenModel s;
  s.put(24, 79, 'a', 3);
  s.put(24, 80, 'b', 3);
  s.put(24, 82, 'c', 3);
  ASSERT_EQ(s.overflow(24).size(), 3u);
  EXPECT_EQ(s.overflow(24)[0].glyph, 'b');
  EXPECT_EQ(s.overflow(24)[2].glyph, 'c');
  s.set_cursor(24, 0);
  s.console_write(std::string(80, 'x'));  // fills the last row: scrolls
  EXPECT_EQ(s.overflow(23).size(), 3u);
  EXPECT_TRUE(s.overflow(24).empty());
  EXPECT_TRUE(s.wraps(23));
  EXPECT_FALSE(s.wraps(24));
  s.console_write("y\n");  // a line feed ends the text: the row it leaves does not wrap
  EXPECT_TRUE(s.wraps(22));
  EXPECT_FALSE(s.wraps(23));
  EXPECT_EQ(s.overflow(22).size(), 3u);
  s.clear();
  EXPECT_TRUE(s.overflow(22).empty());
  EXPECT_FALSE(s.wraps(22));
  s.put(0, kColumns + kOverflowColumns, 'z', 3);  // past what is kept: ignored
  EXPECT_TRUE(s.overflow(0).empty());
}

// The viewer's screen takes the terminal's size.
TEST(ScreenModelTest, TextIsCutAtTheRightEdgeAndCellsOffTheGridAreIgnored) {
  ScreenModel s(3, 5);
  EXPECT_EQ(s.write(1, 2, "abcdef", 7), 5);
  EXPECT_EQ(s.at(1, 4).glyph, 'c');
  s.put(3, 0, 'x', 7);
  s.put(0, 5, 'x', 7);
  s.put(-1, 0, 'x', 7);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(s.at(r, c).glyph, r == 1 && c >= 2 ? "abc"[c - 2] : ' ');
}

TEST(ScreenModelTest, OnlyARealChangeCountsAsOne) {
  ScreenModel s(2, 2);
  const auto v = s.version();
  s.put(0, 0, ' ', 7);
  EXPECT_EQ(s.version(), v) << "the same cell again";
  s.put(0, 0, 'a', 7);
  EXPECT_GT(s.version(), v);
}

// A run of cells is what putting each of them gives: the cells, what runs
// past the right edge, and a blank in the last column dropping a row's overflow.
TEST(ScreenModelTest, FillIsACellByCellPut) {
  struct Caso {
    int riga, da, a;
    std::uint8_t glyph;
  };
  const Caso casi[] = {{3, 2, 54, 0xDB}, {6, 25, kColumns - 1, ' '}, {7, -3, 5, 'x'},     {8, 70, kColumns + 4, '-'},
                       {-1, 0, 5, 'y'},  {kRows, 0, 5, 'y'},         {4, 10, 9, 'z'},     {2, kColumns - 1, kColumns - 1, ' '}};
  for (const Caso& c : casi) {
    ScreenModel uno, due;
    for (ScreenModel* s : {&uno, &due}) {
      s->set_cursor(c.riga < 0 || c.riga >= kRows ? 0 : c.riga, 0);
      s->console_write(std::string(kColumns + 6, 'o'));  // a row that runs past the edge
      s->put(2, kColumns + 1, 'p', 3);
      s->put(6, kColumns + 2, 'p', 3);
    }
    uno.fill(c.riga, c.da, c.a, c.glyph, 5);
    for (int k = c.da; k <= c.a; ++k) due.put(c.riga, k, c.glyph, 5);
    for (int r = 0; r < kRows; ++r) {
      for (int k = 0; k < kColumns; ++k) ASSERT_EQ(uno.at(r, k), due.at(r, k)) << c.riga << "," << c.da << ".." << c.a;
      ASSERT_EQ(uno.overflow(r), due.overflow(r)) << "row " << r << " of " << c.riga << "," << c.da << ".." << c.a;
    }
  }
}

}  // namespace
}  // namespace pelvaro
