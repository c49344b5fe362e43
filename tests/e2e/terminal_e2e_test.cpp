// What the terminal does to the program behind its back: the window changes
// size, and the user suspends the job with Ctrl-Z and brings it back. Each
// time the program must draw its whole screen again, in the right mode.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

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

}  // namespace
}  // namespace pelvaro::e2e
