// A screen of the terminal's own size, and how it is drawn.

#include "platform/sized_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal_renderer.h"

namespace pelvaro {
namespace {

const TerminalCaps kCaps = ansi_caps(16);

TEST(SizedScreenTest, TextIsCutAtTheRightEdgeAndCellsOffTheGridAreIgnored) {
  SizedScreen s(3, 5);
  // Only a, b and c fit, in columns 2 to 4; the 5 returned equals the column after the last one
  // drawn.
  EXPECT_EQ(s.write(1, 2, "abcdef", 7), 5);
  EXPECT_EQ(s.at(1, 4).glyph, 'c');
  // Row 3 and column 5 are one past the end. Stored row by row, (0, 5) would fall on (1, 0), so
  // the loop below reads every cell to catch a stray write.
  s.put(3, 0, 'x', 7);
  s.put(0, 5, 'x', 7);
  s.put(-1, 0, 'x', 7);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(s.at(r, c).glyph, r == 1 && c >= 2 ? "abc"[c - 2] : ' ');
}

TEST(SizedScreenTest, OnlyARealChangeCountsAsOne) {
  SizedScreen s(2, 2);
  const auto v = s.version();
  // A new screen already holds blanks in attribute 7.
  s.put(0, 0, ' ', 7);
  EXPECT_EQ(s.version(), v) << "the same cell again";
  s.put(0, 0, 'a', 7);
  EXPECT_GT(s.version(), v);
}

TEST(SizedScreenTest, DrawnWholeAtANewSizeAndOnlyItsChangesAtTheSameSize) {
  SizedScreen prima(2, 100), dopo(2, 100);
  dopo.put(1, 99, 'z', 0x0C);
  const std::string cambio = render_frame(dopo, &prima, kCaps);
  EXPECT_EQ(cambio.find(kCaps.clear), std::string::npos);
  // Cell (1, 99) counts from 0, the terminal from 1.
  EXPECT_NE(cambio.find("\x1b[2;100H"), std::string::npos) << "past column 80 and row 25 of the PC screen";
  EXPECT_NE(cambio.find('z'), std::string::npos);

  SizedScreen altra(3, 100);
  altra.put(2, 0, 'q', 7);
  const std::string intera = render_frame(altra, &prima, kCaps);
  // A backward search from position 0 can match only there, so the frame must begin with the reset
  // and the clear.
  EXPECT_EQ(intera.rfind(kCaps.sgr0 + kCaps.clear, 0), 0u) << "another size: cleared and drawn afresh";
  EXPECT_NE(intera.find('q'), std::string::npos);
}

}  // namespace
}  // namespace pelvaro
