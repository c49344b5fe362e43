#include "platform/plain_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelvaro {
namespace {

using Lines = std::vector<std::string>;

// Texts go where the program puts them, cell by cell, as locpr does.
void text_at(ScreenModel& s, int row, int col, const std::string& text, bool name = false) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    s.put(row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), 3, 0, name);
  }
}

TEST(PlainReportTest, EachTextALineWithoutTheDrawing) {
  ScreenModel s;
  text_at(s, 1, 2, "Dolvane - Confronto file");
  for (int c = 2; c <= 54; ++c) {
    s.put(3, c, 0xDB, 4);
    s.put(4, c, 0xDB, c < 30 ? 3 : 8);
    s.put(5, c, 0xDB, 4);
  }
  text_at(s, 6, 3, "48%");
  text_at(s, 6, 25, "Differenze trovate finora: 1");
  text_at(s, 9, 3, "I file sono diversi! Differenze:1");
  text_at(s, 11, 3, "Codice salvato nel file:");
  text_at(s, 11, 28, "c  d", true);  // blanks inside a name never part it
  EXPECT_EQ(plain_report_lines(s), (Lines{"Dolvane - Confronto file", "48%", "Differenze trovate finora: 1",
                                          "I file sono diversi! Differenze:1", "Codice salvato nel file: c  d"}));
  EXPECT_EQ(plain_report_lines(s, 6, 7), (Lines{"48%", "Differenze trovate finora: 1"}));
  EXPECT_EQ(plain_report(s).substr(0, 25), "Dolvane - Confronto file\n");
}

// A name drawn as block glyphs is a name, not a track; a name's character
// the PC set lacks comes out as that character.
TEST(PlainReportTest, NamesComeOutAsTheyAre) {
  ScreenModel s;
  s.set_cursor(2, 3);
  s.console_write("'");
  s.console_write_name("\xE2\x96\x88\xC5\x82.bin");  // "█ł.bin"
  s.console_write("'\n");
  EXPECT_EQ(plain_report_lines(s), (Lines{"'\xE2\x96\x88\xC5\x82.bin'"}));
}

// A message whose name runs past the right edge, and console output that
// wraps onto the next row, are each one line, whole.
TEST(PlainReportTest, NothingIsCutAtTheRightEdge) {
  const std::string name(150, 'n');
  ScreenModel s;
  text_at(s, 1, 3, "Impossibile aprire il primo file '");
  text_at(s, 1, 37, name, true);
  text_at(s, 1, 37 + 150, "'.");
  s.set_cursor(12, 4);
  const std::string listing = "10-65-100-255-" + std::string(120, '7');
  s.console_write(listing + "\n");
  EXPECT_EQ(plain_report_lines(s), (Lines{"Impossibile aprire il primo file '" + name + "'.", listing}));
  // A blank at the last column takes away what ran past it.
  for (int c = 3; c < kColumns; ++c) s.put(1, c, ' ', 3);
  EXPECT_EQ(plain_report_lines(s), (Lines{listing}));
}

// A report longer than the screen scrolls it; the text keeps every line,
// the ones scrolled off first.
TEST(PlainReportTest, WhatScrolledOffTheTopIsKept) {
  ScreenModel s;
  for (int c = 2; c <= 54; ++c) s.put(3, c, 0xDB, 4);
  text_at(s, 1, 2, "Dolvane - Confronto file");
  s.set_cursor(11, 0);
  Lines expected = {"Dolvane - Confronto file"};
  for (int i = 0; i < 40; ++i) {
    const std::string line = "Codice di 'voce" + std::to_string(i) + "' in 'voce" + std::to_string(i) + ".ccc'.";
    s.console_write("\n   " + line);
    expected.push_back(line);
  }
  s.console_write(std::string(100, 'z') + "\n");  // wraps across the last rows
  expected.back() += std::string(100, 'z');
  std::string want;
  for (const std::string& l : expected) want += l + "\n";
  EXPECT_EQ(plain_report(s), want);
  s.clear();
  EXPECT_EQ(plain_report(s), "");
}

}  // namespace
}  // namespace pelvaro
