// What the terminal does to the program behind its back: the window changes
// size, and the user suspends the job with Ctrl-Z and brings it back. Each
// time the program must draw its whole screen again, in the right mode.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kBlock = "\u2588";

// The stop at position 1,234 of 10,000 as screen_text() gives it on 25x80.
std::string stop_frame() {
  std::string box = blanks(2);
  for (int i = 0; i < 53; ++i) box += kBlock;
  std::string frame = "\n  Dolvane - Confronto file\n\n";
  for (int row = 3; row <= 5; ++row) frame += box + "\n";
  frame += "   12%\n\n   " + kQuestion + "\n";
  for (int row = 9; row < 25; ++row) frame += "\n";
  return frame;
}

// Every cell taken by another program's output, as after a few commands
// run while pelvaro was suspended.
std::string clobbered_screen(int rows, int cols) {
  std::string out = "\r\n[1]+  Stopped                 pelvaro ALFA.DAT BETA.DAT CODICE.TXT\r\n$ ";
  for (int row = 1; row <= rows; ++row) {
    out += "\x1b[" + std::to_string(row) + ";1H" + std::string(static_cast<size_t>(cols), '#');
  }
  return out + "\x1b[1;1H$ fg\r\n";
}

class TerminalE2E : public ::testing::Test {
 protected:
  // The typical run: 10,000 bytes differing at position 1,234, code saved.
  TerminalE2E() {
    const auto [a, b] = differing_pair(10000, {{1234, 65}});
    dir_.write("ALFA.DAT", a);
    dir_.write("BETA.DAT", b);
  }

  SessionOptions typical_run() const {
    return pelvaro_session(dir_.path(), {"ALFA.DAT", "BETA.DAT", "CODICE.TXT"});
  }

  // "c" at the stop ends the run normally with the one record saved.
  void answer_and_expect_saved_code(PtySession& s) const {
    s.send("c");
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(9).substr(0, 36), "   I file sono diversi! Differenze:1") << s.screen_text();
    const std::string code = read_file(dir_.file("CODICE.TXT"));
    EXPECT_EQ(code.size(), 361u);
    EXPECT_EQ(code, code_block({"-00000jU-065"}) + "\xFE");
  }

  TempDir dir_;
};

TEST_F(TerminalE2E, GrowingTheWindowRedrawsEverythingAtTheNewSize) {
  SessionOptions options = typical_run();
  options.rows = 10;
  options.cols = 40;
  PtySession s(options);
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(1).starts_with("  Dolvane"); }))
      << s.screen_text();

  s.resize(25, 80);
  // Until the program redraws, row 8 holds the question cut at column 40.
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text() << s.cursor();
  EXPECT_EQ(s.screen_text(), stop_frame());
  EXPECT_EQ(s.text_at(3, 54), kBlock + blanks(25)) << "the box's right edge, beyond the old width";
  EXPECT_EQ(s.colour(3, 54), kRed);
  EXPECT_EQ(s.colour(5, 54), kRed);
  EXPECT_EQ(s.colour(8, 3), kRed);
  EXPECT_EQ(s.colour(8, 70), kRed);

  answer_and_expect_saved_code(s);
}

TEST_F(TerminalE2E, CtrlZStopsInTheOriginalModeAndSigcontRedrawsInRawMode) {
  if (std::getenv("PELVARO_E2E_WRAPPER") != nullptr) {
    // valgrind, for one, never carries out a stop signal's default action.
    GTEST_SKIP() << "a checker between the terminal and the program may not let it stop";
  }
  SessionOptions options = typical_run();
  options.job_control = true;
  PtySession s(options);
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text() << s.cursor();
  const termios raw = s.current_termios();
  ASSERT_FALSE(raw.c_lflag & (ECHO | ICANON)) << "the stop reads keys one by one, unechoed";

  s.send("\x1a");
  ASSERT_TRUE(s.wait_stopped()) << "Ctrl-Z did not stop the program\n" << s.screen_text();
  {
    SCOPED_TRACE("while stopped, the shell has the terminal in its own mode");
    expect_mode_restored(s);
  }

  s.inject_output(clobbered_screen(25, 80));
  s.signal(SIGCONT);
  EXPECT_TRUE(s.wait_until([&] {
    const termios now = s.current_termios();
    return now.c_lflag == raw.c_lflag && now.c_iflag == raw.c_iflag;
  })) << "not back in raw mode: c_lflag " << std::hex << s.current_termios().c_lflag;
  EXPECT_TRUE(s.wait_until([&] {
    return s.screen_text() == stop_frame() && s.cursor() == Position{8, 3};
  })) << "not redrawn:\n" << s.screen_text() << s.cursor();
  EXPECT_EQ(s.colour(3, 2), kRed);
  EXPECT_EQ(s.colour(8, 3), kRed);
  EXPECT_EQ(s.colour(6, 3), kCyan);
  ASSERT_TRUE(s.running());

  answer_and_expect_saved_code(s);
  expect_mode_restored(s);
}

// The session's environment with TERM set to `term`, or without TERM.
std::vector<std::string> with_term(std::vector<std::string> env, const char* term) {
  std::erase_if(env, [](const std::string& v) { return v.starts_with("TERM="); });
  if (term != nullptr) env.push_back(std::string("TERM=") + term);
  return env;
}

std::string notice(int rows, int cols) {
  return "Terminale " + std::to_string(cols) + "x" + std::to_string(rows) + ": servono almeno 80x25";
}

TEST_F(TerminalE2E, ASmallTerminalShowsANoticeOfTheSizeNeededKeptUpToDate) {
  SessionOptions options = typical_run();
  options.rows = 20;
  options.cols = 60;
  PtySession s(options);
  // Cut at column 60, as it was before the notice: "(e)sco" is out of sight.
  const std::string cut_question = "   " + kQuestion.substr(0, 57);
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(8) == cut_question && s.cursor() == Position{8, 3}; }))
      << s.screen_text();
  ASSERT_TRUE(s.wait_for_text(19, 0, notice(20, 60))) << s.screen_text();
  EXPECT_EQ(s.colour(19, 0), (CellColour{0, 7})) << "black on light grey";
  // Above the notice, what fits of the stop's frame.
  const std::string frame = stop_frame();
  std::vector<std::string> rows;
  for (size_t from = 0; from < frame.size();) {
    const size_t end = frame.find('\n', from);
    rows.push_back(frame.substr(from, end - from));
    from = end + 1;
  }
  rows[8] = cut_question;
  for (int row = 0; row < 19; ++row) {
    std::string shown = s.row_text(row);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, rows[static_cast<size_t>(row)]) << "row " << row;
  }

  // Smaller still, then larger: the notice follows the size, on the last row.
  s.resize(12, 70);
  ASSERT_TRUE(s.wait_for_text(11, 0, notice(12, 70))) << s.screen_text();
  EXPECT_TRUE(s.wait_until([&] { return s.row_text(8) == "   " + kQuestion.substr(0, 67); })) << s.screen_text();
  s.resize(22, 79);
  ASSERT_TRUE(s.wait_for_text(21, 0, notice(22, 79))) << s.screen_text();
  EXPECT_TRUE(s.wait_until([&] { return s.row_text(8) == "   " + kQuestion + blanks(8); })) << s.screen_text();
  EXPECT_EQ(s.screen_text().find("Terminale"), s.screen_text().rfind("Terminale")) << "one notice only";

  // At 80x25 the notice is gone and the screen is whole: the model never
  // shrank with the terminal.
  s.resize(25, 80);
  EXPECT_TRUE(s.wait_until([&] { return s.screen_text() == frame; })) << s.screen_text();
  answer_and_expect_saved_code(s);
}

TEST_F(TerminalE2E, ARunThatEndsOnASmallTerminalLeavesThePromptBelowTheNotice) {
  SessionOptions options = typical_run();
  options.rows = 10;
  options.cols = 40;
  PtySession s(options);
  ASSERT_TRUE(s.wait_for_text(9, 0, notice(10, 40))) << s.screen_text();
  ASSERT_TRUE(s.wait_until([&] { return s.cursor() == Position{8, 3}; })) << s.screen_text();
  s.send("c");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  // The report (rows 9 and 11) lies below what fits: the notice stays, and
  // the line after it is the shell's.
  EXPECT_EQ(s.row_text(8), notice(10, 40) + blanks(3)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), blanks(40)) << s.screen_text();
  EXPECT_EQ(s.cursor(), (Position{9, 0}));
  expect_mode_restored(s);
}

TEST_F(TerminalE2E, OnAVt100ThePaddingOfItsStringsNeverReachesTheScreen) {
  SessionOptions options = typical_run();
  options.env = with_term(options.env, "vt100");
  PtySession s(options);
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text() << s.cursor();
  EXPECT_EQ(s.screen_text(), stop_frame());
  answer_and_expect_saved_code(s);
  EXPECT_EQ(s.screen_text().find("$<"), std::string::npos) << s.screen_text();
}

// With TERM=dumb or no TERM there is no live screen: the screen goes out as
// text, the first time whole, then only what changed, so that what a run
// leaves behind reads like a log. Standard output elsewhere still gets the
// final screen whole.
TEST_F(TerminalE2E, WithoutCursorAddressingTheTerminalGetsALogOfTheRun) {
  const auto [a, b] = differing_pair(10000, {{1234, 65}, {5678, 66}});
  dir_.write("ALFA.DAT", a);
  dir_.write("BETA.DAT", b);
  std::string box = blanks(2);
  for (int i = 0; i < 53; ++i) box += kBlock;
  const std::vector<std::string> log = {
      "",
      "  Dolvane - Confronto file",
      "",
      box,
      box,
      box,
      "   12%",
      "",
      "   " + kQuestion,
      // the second stop: what changed, and its question again
      "   56%                   Differenze trovate finora: 1",
      "   " + kQuestion,
      // the end: the report
      "   100%                  Differenze trovate finora: 2",
      "   I file sono diversi! Differenze:2",
      "   Codice salvato nel file: CODICE.TXT",
  };
  std::string expected;
  for (int row = 0; row < 25; ++row) {
    expected += row < static_cast<int>(log.size()) ? log[static_cast<size_t>(row)] : "";
    expected += "\n";
  }

  const struct {
    const char* term;
    bool stdout_to_file;
  } cases[] = {{"dumb", false}, {nullptr, false}, {"dumb", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "no TERM") + (c.stdout_to_file ? ", stdout to a file" : ""));
    SessionOptions options = typical_run();
    options.env = with_term(options.env, c.term);
    if (c.stdout_to_file) {
      options.argv.insert(options.argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >FINALE.TXT"});
    }
    PtySession s(options);
    ASSERT_TRUE(s.wait_for_text(8, 3, kQuestion)) << s.screen_text();
    s.send("c");
    ASSERT_TRUE(s.wait_for_text(10, 3, kQuestion)) << s.screen_text();
    s.send("c");
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    EXPECT_EQ(s.screen_text(), expected);
    EXPECT_EQ(s.cursor(), (Position{static_cast<int>(log.size()), 0}));
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(s.colour(row, col), CellColour{}) << "no colour in a log, yet at " << row << "," << col;
      }
    }
    expect_mode_restored(s);
    if (c.stdout_to_file) {
      const std::string final_screen = read_file(dir_.file("FINALE.TXT"));
      EXPECT_EQ(final_screen,
                "Dolvane - Confronto file\n100%\nDifferenze trovate finora: 2\nI file sono diversi! Differenze:2\n"
                "Codice salvato nel file: CODICE.TXT\n");
      fs::remove(dir_.file("FINALE.TXT"));
    }
    EXPECT_EQ(read_file(dir_.file("CODICE.TXT")), code_block({"-00000jU-065", "-00001tA-066"}) + "\xFE");
  }
}

// The environment of a session with one variable set (or added).
std::vector<std::string> with_variable(std::vector<std::string> env, const std::string& name, const std::string& value) {
  std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
  env.push_back(name + "=" + value);
  return env;
}

bool any_colour(const PtySession& s) {
  for (int row = 0; row < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      if (s.colour(row, col) != CellColour{}) return true;
    }
  }
  return false;
}

// NO_COLOR set and not empty: not one cell in colour, each where it always
// is; set but empty, it asks for nothing. The viewer as well.
TEST_F(TerminalE2E, NoColorSendsNoColourAndKeepsEveryCellInItsPlace) {
  {
    SessionOptions options = typical_run();
    options.env = with_variable(options.env, "NO_COLOR", "1");
    PtySession s(options);
    ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
    EXPECT_EQ(s.screen_text(), stop_frame());
    EXPECT_FALSE(any_colour(s)) << s.screen_text();
    answer_and_expect_saved_code(s);
    EXPECT_FALSE(any_colour(s));
    expect_mode_restored(s);
  }
  {
    SessionOptions options = typical_run();
    options.env = with_variable(options.env, "NO_COLOR", "");
    PtySession s(options);
    ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
    EXPECT_EQ(s.colour(8, 3), kRed);
    answer_and_expect_saved_code(s);
  }
  {
    SessionOptions options = typical_run();
    options.argv = {PELVARO_VEDI_BIN, "ALFA.DAT", "BETA.DAT"};
    options.env = with_variable(options.env, "NO_COLOR", "yes");
    PtySession s(options);
    ASSERT_TRUE(s.wait_for_text(22, 0, "Pos. 1 (")) << s.screen_text();
    s.send("n");
    ASSERT_TRUE(s.wait_for_text(22, 0, "Pos. 1.234 (")) << s.screen_text();
    EXPECT_FALSE(any_colour(s)) << s.screen_text();
    s.send("q");
    EXPECT_EQ(s.wait_exit(), ExitStatus::exited(0));
  }
}

bool only_ascii(const std::string& bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// LC_ALL=C: the terminal is not told UTF-8, so it gets none. The box and the
// track come from its line-drawing set (xterm's has the shade, not the
// block), a name's è as e, every text where it belongs.
TEST_F(TerminalE2E, ALocaleWithoutUtf8DrawsWithTheTerminalsLineDrawingSet) {
  const std::string code_name = "caff\xC3\xA8.txt";
  SessionOptions options = pelvaro_session(dir_.path(), {"ALFA.DAT", "BETA.DAT", code_name});
  options.env = with_variable(with_variable(options.env, "LANG", "C"), "LC_ALL", "C");
  PtySession s(options);
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
  std::string shade_box = blanks(2);
  for (int i = 0; i < 53; ++i) shade_box += "\u2592";
  EXPECT_EQ(s.row_text(3), shade_box + blanks(25));
  EXPECT_EQ(s.row_text(5), shade_box + blanks(25));
  EXPECT_EQ(s.row_text(1), row80(2, "Dolvane - Confronto file"));
  EXPECT_EQ(s.row_text(8), row80(3, kQuestion));
  EXPECT_EQ(s.colour(3, 2), kRed) << "the colours as ever";
  s.send("c");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(11), row80(3, "Codice salvato nel file: caffe.txt"));
  EXPECT_TRUE(only_ascii(s.output())) << "a byte the terminal cannot show";
  EXPECT_NE(s.output().find("\x1b(0"), std::string::npos) << "the line-drawing set is used";
  EXPECT_EQ(read_file(dir_.file(code_name)), code_block({"-00000jU-065"}) + "\xFE");
  expect_mode_restored(s);

  // The viewer: its glyph column in ASCII, the byte 1B (a PC arrow) as '?'.
  options.argv = {PELVARO_VEDI_BIN, "ALFA.DAT", "BETA.DAT"};
  PtySession v(options);
  ASSERT_TRUE(v.wait_for_text(22, 0, "Pos. 1 (")) << v.screen_text();
  v.send("n");
  ASSERT_TRUE(v.wait_for_text(22, 0, "Pos. 1.234 (")) << v.screen_text();
  EXPECT_EQ(v.row_text(8).substr(60, 3), "<A>") << v.screen_text();
  EXPECT_EQ(v.row_text(9).substr(60, 3), "<?>") << v.screen_text();
  v.send("q");
  EXPECT_EQ(v.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(only_ascii(v.output()));
  expect_mode_restored(v);
}

}  // namespace
}  // namespace pelvaro::e2e
