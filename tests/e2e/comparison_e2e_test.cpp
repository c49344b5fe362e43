// Whole comparisons in file mode, as a user runs them in a terminal: the
// progress screen, the stop at a difference, the ways a run ends, the final
// report and the code file left on disk.

#include <gtest/gtest.h>

#include <cstdlib>
#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

using namespace std::chrono_literals;

// More PC attributes as the terminal shows them, on black, beside kCyan and kRed.
constexpr CellColour kLightGrey{7, 0};  // 7
constexpr CellColour kDarkGrey{8, 0};   // 8
constexpr CellColour kLightRed{9, 0};   // 12

const std::string kBlock = "\u2588";

// row80 for a text in UTF-8: its blanks counted in characters, not bytes.
std::string row80_utf8(int col, const std::string& text) {
  int chars = 0;
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return blanks(col) + text + blanks(80 - col - chars);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class ComparisonE2E : public ::testing::Test {
 protected:
  SessionOptions pelvaro(const std::vector<std::string>& args) const {
    return pelvaro_session(dir_.path(), args);
  }

  // Two files of the same size, alike but at the given positions.
  void write_pair(const std::string& first, const std::string& second, size_t size,
                  const std::vector<Difference>& differences) const {
    const auto [a, b] = differing_pair(size, differences);
    dir_.write(first, a);
    dir_.write(second, b);
  }

  // Holes are compared without being read, a few terabytes a second: this
  // many take long enough for a key to come in between.
  static constexpr std::uintmax_t kLunga = 2ULL << 40;

  // Equal files of the given size that take no room on disk.
  void write_sparse_pair(const std::string& first, const std::string& second,
                         std::uintmax_t size) const {
    for (const std::string& name : {first, second}) {
      dir_.write(name, "");
      std::filesystem::resize_file(dir_.file(name), size);
    }
  }

  std::vector<std::string> files_in_dir() const { return names_in(dir_.path()); }

  TempDir dir_;
};

TEST_F(ComparisonE2E, TypicalRunStopsAtTheDifferenceAndSavesItsCode) {
  write_pair("ALFA.DAT", "BETA.DAT", 10000, {{1234, 65}});
  PtySession s(pelvaro({"ALFA.DAT", "BETA.DAT", "CODICE.TXT"}));
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text() << s.cursor();

  // The stop: the progress screen as it stands at position 1,234 of 10,000.
  EXPECT_EQ(s.row_text(8), row80(3, kQuestion));
  EXPECT_EQ(s.colour(8, 3), kRed);
  EXPECT_EQ(s.row_text(0), blanks(80));
  EXPECT_EQ(s.row_text(1), row80(2, "Dolvane - Confronto file"));
  EXPECT_EQ(s.colour(1, 2), kLightRed);
  EXPECT_EQ(s.colour(1, 25), kLightRed);
  EXPECT_EQ(s.row_text(2), blanks(80));
  for (int row : {3, 4, 5}) {
    SCOPED_TRACE("box row " + std::to_string(row));
    EXPECT_EQ(s.row_text(row), blanks(2) + repeat(kBlock, 53) + blanks(25));
  }
  for (int row : {3, 5}) {
    EXPECT_EQ(s.colour(row, 2), kRed);
    EXPECT_EQ(s.colour(row, 30), kRed);
    EXPECT_EQ(s.colour(row, 54), kRed);
  }
  EXPECT_EQ(s.colour(4, 2), kRed);
  EXPECT_EQ(s.colour(4, 54), kRed);
  // 12%: percentages 1 to 12 light columns 3 to 9.
  for (int col = 3; col <= 53; ++col) {
    const CellColour expected = col <= 9 ? kCyan : kDarkGrey;
    if (s.colour(4, col) != expected) {
      ADD_FAILURE() << "track cell " << Position{4, col} << " is " << s.colour(4, col)
                    << ", expected " << expected;
      break;
    }
  }
  EXPECT_EQ(s.row_text(6), row80(3, "12%")) << "the count waits until the question is answered";
  EXPECT_EQ(s.colour(6, 3), kCyan);
  EXPECT_EQ(s.row_text(7), blanks(80)) << "no estimate for files under 4,000,000 bytes";

  s.send("c");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();

  EXPECT_EQ(s.row_text(8), blanks(80)) << "the answer blanks the question";
  EXPECT_EQ(s.row_text(6), "   100%" + blanks(18) + "Differenze trovate finora: 1" + blanks(27));
  EXPECT_EQ(s.colour(6, 25), kCyan);
  EXPECT_EQ(s.colour(6, 52), kCyan);
  EXPECT_EQ(s.colour(4, 53), kCyan) << "100% lights the last track cell";
  EXPECT_EQ(s.colour(4, 54), kRed);
  EXPECT_EQ(s.row_text(7), blanks(80));
  EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:1"));
  EXPECT_EQ(s.colour(9, 3), kRed);
  EXPECT_EQ(s.colour(9, 35), kRed);
  EXPECT_EQ(s.row_text(10), blanks(80));
  EXPECT_EQ(s.row_text(11), row80(3, "Codice salvato nel file: CODICE.TXT"));
  EXPECT_EQ(s.text_at(11, 28), "CODICE.TXT" + blanks(42));
  EXPECT_EQ(s.colour(11, 3), kCyan);
  EXPECT_EQ(s.colour(11, 28), kLightGrey);
  EXPECT_EQ(s.row_text(12), blanks(80));
  // The name's own line feed, then the closing one: the prompt comes below.
  EXPECT_EQ(s.cursor(), (Position{13, 0}));

  EXPECT_EQ(read_file(dir_.file("CODICE.TXT")), code_block({"-00000jU-065"}) + "\xFE");
}

TEST_F(ComparisonE2E, RunEndedWithEAtTheFirstStopKeepsTheQuestionAndSavesOneRecord) {
  write_pair("A.BIN", "B.BIN", 100000, {{500, 7}, {90000, 200}});
  PtySession s(pelvaro({"A.BIN", "B.BIN", "CODICE.TXT"}));
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text() << s.cursor();
  s.send("e");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();

  EXPECT_EQ(s.row_text(8), row80(3, kQuestion));
  EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:1"));
  EXPECT_EQ(s.row_text(11), row80(3, "Codice salvato nel file: CODICE.TXT"));
  // 500 = 8 * 62 + 4; the second difference was never reached.
  EXPECT_EQ(read_file(dir_.file("CODICE.TXT")), code_block({"-0000084-007"}) + "\xFE");
}

// Standard input that ends before the answer: not an "e". The comparison
// was never finished, so the run ends early and its code is not kept.
TEST_F(ComparisonE2E, NoAnswerAtTheFirstStopEndsTheRunEarlyAndSavesNothing) {
  write_pair("A.BIN", "B.BIN", 100000, {{500, 7}, {90000, 200}});
  dir_.write("vuoto.txt", "");
  SessionOptions options = pelvaro({"A.BIN", "B.BIN", "CODICE.TXT"});
  options.stdin_from = StdinFrom::File;
  options.stdin_file = dir_.file("vuoto.txt");
  PtySession s(options);
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(1)) << s.screen_text();

  EXPECT_EQ(s.row_text(8), row80(3, kQuestion));
  EXPECT_EQ(s.row_text(9), row80_utf8(3, "Non ho potuto leggere la risposta: l'ingresso \u00E8 finito."));
  EXPECT_EQ(s.colour(9, 3), kCyan);
  EXPECT_EQ(s.row_text(10), row80_utf8(3, "Il confronto non \u00E8 finito e il codice non \u00E8 stato salvato."));
  EXPECT_EQ(s.row_text(11), blanks(80));
  EXPECT_EQ(s.cursor(), (Position{11, 0}));
  // The code file as the start-up made it, empty; no temporary file.
  EXPECT_EQ(files_in_dir(), (std::vector<std::string>{"A.BIN", "B.BIN", "CODICE.TXT", "vuoto.txt"}));
  EXPECT_EQ(read_file(dir_.file("CODICE.TXT")), "");
}

// Esc before the only difference, in the last byte: the run cannot know the
// files are equal, and says how far it got instead.
TEST_F(ComparisonE2E, EscDuringTheComparisonEndsItWithoutReadingTheRest) {
  // Files far too big to compare while the test waits, even with their
  // holes taken unread, alike but in their last byte.
  constexpr std::uintmax_t kSize = kLunga;
  write_sparse_pair("A.BIN", "B.BIN", kSize);
  {
    std::fstream last(dir_.file("A.BIN"), std::ios::binary | std::ios::in | std::ios::out);
    last.seekp(static_cast<std::streamoff>(kSize - 1));
    last.put('A');
  }
  PtySession s(pelvaro({"A.BIN", "B.BIN", "x", "y"}));
  ASSERT_TRUE(s.wait_until([&] { return shown_percentage(s).has_value(); })) << s.screen_text();
  EXPECT_EQ(s.row_text(8), blanks(80)) << "four arguments: no question";

  s.send("\x1b");
  ASSERT_EQ(s.wait_exit(5000ms), ExitStatus::exited(0)) << s.screen_text();

  const std::optional<int> pct = shown_percentage(s);
  ASSERT_TRUE(pct.has_value()) << s.row_text(6);
  EXPECT_LT(*pct, 100) << "the comparison ran to the end instead of stopping at Esc";
  EXPECT_EQ(s.row_text(7), blanks(80)) << "the estimate line is blanked at the end";
  const std::string prefix = "Confronto interrotto: nessuna differenza nei primi ";
  const std::string row9 = s.text_at(9, 3);
  ASSERT_TRUE(row9.starts_with(prefix)) << row9;
  const std::uintmax_t compared = std::stoull(row9.substr(prefix.size()));
  EXPECT_EQ(row80(3, prefix + std::to_string(compared) + " byte."), s.row_text(9));
  EXPECT_LT(compared, kSize);
  EXPECT_EQ(compared / (kSize / 100), static_cast<std::uintmax_t>(*pct)) << "as far as the percentage shows";
  EXPECT_EQ(s.colour(9, 3), kCyan);
  EXPECT_EQ(s.row_text(11), blanks(80));
  EXPECT_EQ(s.cursor(), (Position{10, 0}));
  EXPECT_EQ(files_in_dir(), (std::vector<std::string>{"A.BIN", "B.BIN"}))
      << "with four arguments the third names no code file";
}

TEST_F(ComparisonE2E, PrintModeListsTheCodeOnTheScreen) {
  write_pair("A.BIN", "B.BIN", 100000, {{1000, 65}, {70000, 255}});
  PtySession s(pelvaro({"A.BIN", "B.BIN"}));
  ASSERT_TRUE(s.wait_for_text(2, 3, "Lo stampo a video senza salvarlo?")) << s.screen_text();
  s.send("\r");
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text() << s.cursor();
  // 1000 of 100,000 is 1%: the first cell only.
  EXPECT_EQ(s.row_text(6), row80(3, "1%"));
  EXPECT_EQ(s.colour(4, 3), kCyan);
  EXPECT_EQ(s.colour(4, 4), kDarkGrey);

  s.send("q");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();

  EXPECT_EQ(s.row_text(8), blanks(80)) << "\"q\" stops no more: the second difference asks nothing";
  EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:2"));
  EXPECT_EQ(s.row_text(11), row80(3, "Codice di correzione:"));
  EXPECT_EQ(s.colour(11, 3), kCyan);
  EXPECT_EQ(s.row_text(12), row80(4, "g8-65-id2-255"));
  EXPECT_EQ(s.row_text(13), blanks(80));
  EXPECT_EQ(files_in_dir(), (std::vector<std::string>{"A.BIN", "B.BIN"}))
      << "print mode leaves no code file behind";
}

TEST_F(ComparisonE2E, SmallTerminalShowsWhatFitsAndTheRunStillWorks) {
  write_pair("ALFA.DAT", "BETA.DAT", 10000, {{1234, 65}});
  SessionOptions options = pelvaro({"ALFA.DAT", "BETA.DAT", "CODICE.TXT"});
  options.rows = 10;
  options.cols = 40;
  PtySession s(options);
  ASSERT_TRUE(wait_for_question(s, "Ho trovato una differenza!")) << s.screen_text() << s.cursor();
  EXPECT_TRUE(s.row_text(1).starts_with("  Dolvane")) << s.screen_text();

  s.send("c");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  // The report reaches below the last row, so the prompt goes on the last
  // row, under whatever of the report the terminal could show.
  EXPECT_EQ(s.cursor(), (Position{9, 0})) << s.screen_text();
  EXPECT_NE(s.screen_text().find("  Dolvane - Confronto"), std::string::npos) << s.screen_text();
  EXPECT_EQ(read_file(dir_.file("CODICE.TXT")), code_block({"-00000jU-065"}) + "\xFE")
      << "the code does not depend on the terminal";
}

TEST_F(ComparisonE2E, CtrlCDuringTheComparisonEndsBySigintAndRestoresTheTerminal) {
  write_sparse_pair("A.BIN", "B.BIN", kLunga);
  PtySession s(pelvaro({"A.BIN", "B.BIN", "x", "y"}));
  ASSERT_TRUE(s.wait_until([&] { return shown_percentage(s).has_value(); })) << s.screen_text();
  const termios original = s.original_termios();
  ASSERT_TRUE((original.c_lflag & ECHO) && (original.c_lflag & ICANON));
  ASSERT_FALSE(s.current_termios().c_lflag & ECHO) << "the comparison reads keys without echo";

  s.send("\x03");
  ASSERT_EQ(s.wait_exit(5000ms), ExitStatus::signaled(SIGINT)) << s.screen_text();
  expect_mode_restored(s);
  // A checker in front of the program writes its own report of a process a
  // signal ended to the terminal, below the program's screen.
  if (std::getenv("PELVARO_E2E_WRAPPER") != nullptr) return;
  // The screen stays whole where it was, title row and all; the prompt that
  // follows goes below its last text (by a row more when the signal came as
  // a frame with one more line went out).
  EXPECT_NE(s.row_text(1).find("Dolvane - Confronto file"), std::string::npos) << s.screen_text();
  int last = 0;
  for (int row = 0; row < s.rows(); ++row) {
    if (s.row_text(row) != blanks(80)) last = row;
  }
  EXPECT_LT(last, 9) << s.screen_text();
  EXPECT_GT(s.cursor().row, last) << s.screen_text();
  EXPECT_LE(s.cursor().row, 9) << "below the progress lines, not at the bottom\n" << s.screen_text();
  EXPECT_EQ(s.cursor().col, 0);
}

// Differences met, then the comparison ended before the files did: row 10
// says what the code covers, in save mode and in print mode, and that print
// mode's listing stopped at its 30th difference.
TEST_F(ComparisonE2E, ACodeOfACutShortComparisonSaysWhatItCovers) {
  std::vector<Difference> many;
  for (std::uint64_t i = 1; i <= 35; ++i) many.push_back({i * 100, 'A'});
  struct Case {
    const char* name;
    std::vector<Difference> differences;
    std::vector<std::string> args;
    std::vector<std::string> keys;  // one at each stop
    std::string row9;
    std::string row10;
    std::string row11;
  };
  const Case cases[] = {
      {"save mode, e at the second stop", {{100, 'A'}, {200, 'B'}, {300, 'C'}}, {"A", "B", "CODE"}, {"c", "e"},
       "I file sono diversi! Differenze:2", "Confronto interrotto: il codice copre solo i primi 200 byte.",
       "Codice salvato nel file: CODE"},
      {"print mode, e at the second stop", {{100, 'A'}, {200, 'B'}, {300, 'C'}}, {"A", "B", "x", "y"}, {"c", "e"},
       "I file sono diversi! Differenze:2", "Confronto interrotto: il codice copre solo i primi 200 byte.",
       "Codice di correzione:"},
      {"print mode, 35 differences", many, {"A", "B", "x", "y"}, {"q"}, "I file sono diversi! Differenze:30",
       "Elenco pieno alla differenza 30: il resto dei file non \u00E8 stato confrontato.", "Codice di correzione:"},
      {"save mode, to the end", {{100, 'A'}, {200, 'B'}}, {"A", "B", "CODE"}, {"c", "c"},
       "I file sono diversi! Differenze:2", "", "Codice salvato nel file: CODE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_pair("A", "B", 5000, c.differences);
    PtySession s(pelvaro(c.args));
    for (size_t i = 0; i < c.keys.size(); ++i) {
      if (i > 0) {
        ASSERT_TRUE(s.wait_for_text(6, 25, "Differenze trovate finora: " + std::to_string(i)));
      }
      ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
      s.send(c.keys[i]);
    }
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(9), row80(3, c.row9));
    EXPECT_TRUE(s.text_at(10, 3).starts_with(c.row10)) << s.row_text(10);
    EXPECT_EQ(s.text_at(10, 3).find_first_not_of(' ', c.row10.size()), std::string::npos) << s.row_text(10);
    if (!c.row10.empty()) {
      EXPECT_EQ(s.colour(10, 3), kCyan);
    }
    EXPECT_EQ(s.row_text(11), row80(3, c.row11));
  }
}

}  // namespace
}  // namespace pelvaro::e2e
