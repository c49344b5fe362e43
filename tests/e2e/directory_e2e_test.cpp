// Directory mode as a user runs it in a terminal: every file of the first
// directory against its namesake in the second, one code file each in the
// current directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

using namespace std::chrono_literals;

std::string content(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + i % 23);
  return out;
}

class DirectoryE2E : public ::testing::Test {
 protected:
  // DIR1 and DIR2 to compare, and WORK, where the program runs.
  void SetUp() override {
    for (const char* d : {"DIR1", "DIR2", "WORK"}) std::filesystem::create_directory(root_.file(d));
  }

  SessionOptions pelvaro(const std::vector<std::string>& args) const {
    return pelvaro_session(root_.file("WORK"), args);
  }

  TempDir root_;
};

TEST_F(DirectoryE2E, EachPairGetsItsCodeFileInTheCurrentDirectory) {
  const std::string same = content(5000);
  std::string changed = same;
  changed[2000 - 1] = 'Z';  // the first directory's B.TXT holds 'Z' (90) at 2,000
  root_.write("DIR1/A.TXT", same);
  root_.write("DIR2/A.TXT", same);
  root_.write("DIR1/B.TXT", changed);
  root_.write("DIR2/B.TXT", same);

  PtySession s(pelvaro({"../DIR1", "../DIR2"}));
  ASSERT_TRUE(s.wait_for_text(2, 3, "Lo stampo a video senza salvarlo?")) << s.screen_text();
  s.send("\r");
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text() << s.cursor();
  // The second pair, 2,000 of 5,000 bytes in: 40%, cells 3 to 23.
  EXPECT_EQ(s.row_text(6), row80(3, "40%")) << s.screen_text();
  EXPECT_EQ(s.colour(4, 23), kCyan);
  EXPECT_NE(s.colour(4, 24), kCyan) << "the first pair's progress was cleared";

  s.send("c");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();

  EXPECT_EQ(s.row_text(8), blanks(80));
  EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:1"));
  EXPECT_EQ(s.colour(9, 3), kRed);
  EXPECT_EQ(s.row_text(11), row80(3, "Codici salvati nella directory corrente: 2 file."));
  EXPECT_EQ(s.colour(11, 3), kCyan);

  EXPECT_EQ(names_in(root_.file("WORK")), (std::vector<std::string>{"A.ccc", "B.ccc"}));
  EXPECT_EQ(read_file(root_.file("WORK/A.ccc")), std::string(360, '\xFF'));
  // 2000 = 32 * 62 + 16; one block and no end byte.
  EXPECT_EQ(read_file(root_.file("WORK/B.ccc")), "-00000wg-090" + std::string(348, '\xFF'));
  EXPECT_EQ(names_in(root_.file("DIR1")), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(names_in(root_.file("DIR2")), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// A pair with 100 differences: in print mode its code stops at the
// listing's 30th and the report says so and names it; with --senza-fermate
// its code file holds every difference, and pelvaro-applica makes the
// second file the first.
TEST_F(DirectoryE2E, ACodeStoppedAtTheThirtiethDifferenceIsSaidAndWithoutStopsCodesAreWhole) {
  const std::string same = content(5000);
  std::string changed = same;
  for (size_t i = 0; i < 100; ++i) changed[10 + i * 37] = 'Z';
  root_.write("DIR1/G.BIN", changed);
  root_.write("DIR2/G.BIN", same);
  root_.write("DIR1/H.BIN", same);
  root_.write("DIR2/H.BIN", same);

  {
    PtySession s(pelvaro({"../DIR1", "../DIR2"}));
    ASSERT_TRUE(s.wait_for_text(2, 3, "Lo stampo a video senza salvarlo?")) << s.screen_text();
    s.send("\r");
    ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
    s.send("q");
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:30"));
    const std::string parziale = "Codice parziale per 1 file su 2: il confronto \u00E8 stato interrotto.";
    EXPECT_EQ(s.text_at(10, 3).substr(0, parziale.size()), parziale);
    EXPECT_EQ(s.text_at(10, 3).substr(parziale.size()), blanks(80 - 3 - 65));
    EXPECT_EQ(s.colour(10, 3), kCyan);
    EXPECT_EQ(s.row_text(11), row80(3, "Codici salvati nella directory corrente: 2 file."));
    EXPECT_EQ(s.row_text(12), row80(3, "Fermati alla differenza 30, il resto non confrontato: 1 file."));
    EXPECT_EQ(s.row_text(13), row80(3, "Codice di 'G.BIN'."));
    EXPECT_EQ(read_file(root_.file("WORK/G.ccc")).size(), 360u) << "30 records, one block";
  }
  {
    PtySession s(pelvaro({"--senza-fermate", "../DIR1", "../DIR2"}));
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:100"));
    EXPECT_EQ(s.row_text(10), blanks(80));
    EXPECT_EQ(s.row_text(12), blanks(80));
    EXPECT_EQ(read_file(root_.file("WORK/G.ccc")).size(), 4u * 360) << "100 records in four blocks";
  }
  PlainOptions applica;
  applica.argv = {PELVARO_APPLICA_BIN, "G.ccc", "../DIR2/G.BIN"};
  applica.cwd = root_.file("WORK");
  const PlainResult r = run_plain(applica);
  ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.out << r.err;
  EXPECT_EQ(read_file(root_.file("DIR2/G.BIN")), changed) << "every difference was in the code";
}

// Many pairs, so that those after the one on screen are compared ahead:
// the stop, the report and every code file as the pairs give them, and no
// file left anywhere that a pair not reached would have had.
TEST_F(DirectoryE2E, ManyPairsGiveTheirCodeFilesWholeAndInTheirTurn) {
  std::vector<std::string> attesi;
  for (int i = 0; i < 60; ++i) {
    std::string nome = "P";
    nome += std::to_string(100 + i);
    const std::string same = content(static_cast<size_t>(1 + i * 131));
    std::string first = same;
    if (i == 40) first[7 - 1] = 'Z';  // 'Z' (90) at 7 of the 41st pair
    root_.write("DIR1/" + nome + ".TXT", first);
    root_.write("DIR2/" + nome + ".TXT", same);
    attesi.push_back(nome + ".ccc");
  }
  PtySession s(pelvaro({"../DIR1", "../DIR2"}));
  ASSERT_TRUE(s.wait_for_text(2, 3, "Lo stampo a video senza salvarlo?")) << s.screen_text();
  s.send("\r");
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text() << s.cursor();
  // At the 41st pair's stop the 40 before it have their code files, and
  // none of those after it is there, though the threads compared them.
  const std::vector<std::string> prima(attesi.begin(), attesi.begin() + 40);
  EXPECT_EQ(names_in(root_.file("WORK")), prima);
  s.send("c");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:1"));
  EXPECT_EQ(s.row_text(11), row80(3, "Codici salvati nella directory corrente: 60 file."));
  EXPECT_EQ(names_in(root_.file("WORK")), attesi);
  for (int i = 0; i < 60; ++i) {
    const std::string atteso = i == 40 ? "-0000007-090" + std::string(348, '\xFF') : std::string(360, '\xFF');
    EXPECT_EQ(read_file(root_.file("WORK/" + attesi[static_cast<size_t>(i)])), atteso) << attesi[static_cast<size_t>(i)];
  }
}

// Esc left pairs uncompared and no difference was met: the report counts
// what was compared and never says "File uguali!".
TEST_F(DirectoryE2E, EscWithPairsLeftUncomparedNeverSaysFilesEqual) {
  root_.write("DIR1/A.TXT", content(3000));
  root_.write("DIR2/A.TXT", content(3000));
  for (const char* d : {"DIR1/B.BIN", "DIR2/B.BIN"}) {
    root_.write(d, "");
    // Far too big to finish while the test waits, even with its holes taken unread.
    std::filesystem::resize_file(root_.file(d), 2ULL << 40);
  }
  root_.write("DIR1/C.TXT", content(10));
  root_.write("DIR2/C.TXT", content(10));
  PtySession s(pelvaro({"../DIR1", "../DIR2", "codice"}));
  // The big pair under way: the small one before it is done.
  ASSERT_TRUE(s.wait_until([&] {
    const auto pct = shown_percentage(s);
    return pct && *pct > 0 && *pct < 100;
  })) << s.screen_text();
  s.send("\x1b");
  ASSERT_EQ(s.wait_exit(5000ms), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), row80(3, "Confronto interrotto: nessuna differenza nel primo file su 3."));
  EXPECT_EQ(s.colour(9, 3), kCyan);
  EXPECT_EQ(s.row_text(11), row80(3, "Codici salvati nella directory corrente: 3 file."));
}

// A later pair of other sizes is reported from where the wrap-up of the
// pair before left the cursor, after the percentage on row 6: rows 7, 10
// and 12, around the question that "e" leaves on row 8.
TEST_F(DirectoryE2E, ALaterPairOfOtherSizesIsReportedBelowThePercentage) {
  const std::string same = content(5000);
  std::string changed = same;
  changed[100] = 'Z';
  root_.write("DIR1/A.TXT", changed);
  root_.write("DIR2/A.TXT", same);
  root_.write("DIR1/B.TXT", content(10));
  root_.write("DIR2/B.TXT", content(11));
  for (const char* answer : {"c", "e"}) {
    SCOPED_TRACE(answer);
    PtySession s(pelvaro({"../DIR1", "../DIR2", "codice"}));
    ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
    s.send(answer);
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(1)) << s.screen_text();
    EXPECT_EQ(s.row_text(6), row80(3, "0%")) << s.screen_text();
    EXPECT_EQ(s.row_text(7), row80(0, "I file hanno grandezze diverse!"));
    EXPECT_EQ(s.row_text(8), std::string(answer) == "e" ? row80(3, kQuestion) : blanks(80));
    EXPECT_EQ(s.row_text(10), row80(0, "  '../DIR1/B.TXT' -> 10 Byte"));
    EXPECT_EQ(s.row_text(12), row80(0, "  '../DIR2/B.TXT' -> 11 Byte"));
    // The colour of console text from its first letter to its last, as on
    // the first pair's cleared screen: not the cyan of the figures it covers.
    for (const auto& [row, length] : {std::pair{7, 31}, std::pair{10, 28}, std::pair{12, 28}}) {
      for (int col = 0; col < length; ++col) EXPECT_EQ(s.colour(row, col), (CellColour{7, 0})) << row << "," << col;
    }
  }
}

}  // namespace
}  // namespace pelvaro::e2e
