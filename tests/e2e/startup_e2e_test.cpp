// The program's start-up as a user meets it in a terminal, and the harness
// that drives it, checked first against plain shell commands.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

using namespace std::chrono_literals;

// Leaves the options other than argv at their defaults (25 by 80, standard input from the
// terminal). A test changes those fields before it builds the PtySession, which starts the program
// at once.
SessionOptions shell(const std::string& script) {
  SessionOptions options;
  options.argv = {"/bin/sh", "-c", script};
  return options;
}

// The first rows of screen_text(), each ended by a line feed.
std::string top_rows(const PtySession& s, int n) {
  // The search starts one past the last line feed found. With "a\nb\nc\n" and n = 2, `end` goes 0,
  // 2, 4 and the result is "a\nb\n". When the line feeds run out before n, what was found so far
  // is returned.
  const std::string all = s.screen_text();
  size_t end = 0;
  for (int i = 0; i < n; ++i) {
    const size_t line_feed = all.find('\n', end);
    if (line_feed == std::string::npos) break;
    end = line_feed + 1;
  }
  return all.substr(0, end);
}

// ---------------------------------------------------------------------------
// The harness itself.

TEST(PtySessionTest, ReportsTextColoursAndCursorAsTheProgramLeftThem) {
  // The shell's printf turns \033 into the escape byte. Escape sequences count positions from 1
  // and the session counts from 0, so "2;4H" puts "cyan" at row 1, columns 3 to 6, and the closing
  // "5;10H" leaves the cursor at {4, 9}.
  PtySession s(shell(
      "printf '\\033[2;4H\\033[36;40mcyan\\033[0m plain"
      "\\033[3;1H\\033[91mred\\033[38;5;12mblue\\033[38;2;1;2;3mrgb\\033[0m"
      "\\033[5;10H'"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();

  EXPECT_EQ(s.row_text(1), "   cyan plain" + blanks(80 - 13));
  EXPECT_EQ(s.text_at(2, 3), "bluergb" + blanks(70));
  EXPECT_EQ(s.colour(1, 3), (CellColour{6, 0}));
  EXPECT_EQ(s.colour(1, 6), (CellColour{6, 0}));
  EXPECT_EQ(s.colour(1, 8), (CellColour{kDefaultColour, kDefaultColour}));
  // SGR 91 is bright red, 8 + 1 in the palette. The next two checks tell an indexed colour
  // (38;5;12 gives 12) from a 24-bit one, which has no index and reads as kDirectColour.
  EXPECT_EQ(s.colour(2, 0), (CellColour{9, kDefaultColour}));
  EXPECT_EQ(s.colour(2, 3), (CellColour{12, kDefaultColour}));
  EXPECT_EQ(s.colour(2, 7), (CellColour{kDirectColour, kDefaultColour}));
  EXPECT_EQ(s.cursor(), (Position{4, 9}));
}

TEST(PtySessionTest, RowTextIsUtf8WithOneCharacterPerCell) {
  // The octal escapes are the bytes E2 96 88, the UTF-8 form of U+2588: three bytes in one cell.
  // The row is therefore 2 blanks, 3 characters and 75 blanks, and the column given to text_at
  // counts cells, not bytes.
  SessionOptions options = shell("printf '\\033[2;3Ha\\342\\226\\210b'");
  options.preload = "vecchio\r\n";
  PtySession s(options);
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(s.row_text(0), "vecchio" + blanks(73)) << "the preload stands until overwritten";
  EXPECT_EQ(s.row_text(1), "  a\u2588b" + blanks(75)) << s.screen_text();
  EXPECT_EQ(s.text_at(1, 3), "\u2588b" + blanks(75));
}

TEST(PtySessionTest, ReportsHowTheChildEnded) {
  struct Case {
    std::string script;
    ExitStatus expected;
  };
  // In the last two scripts $$ is the shell's own process id, so the shell dies of the signal. The
  // status must then say Signaled with that number, not an exit code such as 128 + 15.
  const Case cases[] = {
      {"exit 0", ExitStatus::exited(0)},
      {"exit 3", ExitStatus::exited(3)},
      {"kill -TERM $$", ExitStatus::signaled(SIGTERM)},
      {"kill -INT $$", ExitStatus::signaled(SIGINT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    PtySession s(shell(c.script));
    EXPECT_EQ(s.wait_exit(), c.expected);
  }
}

TEST(PtySessionTest, ProgramThatCannotStartEndsWith127) {
  SessionOptions options;
  options.argv = {"/nonexistent/pelvaro-e2e"};
  // The constructor is not expected to throw here: the exec fails in the child, which leaves its
  // message on the terminal and exits with 127, the code shells use for a command not found.
  PtySession s(options);
  EXPECT_EQ(s.wait_exit(), ExitStatus::exited(127));
  EXPECT_TRUE(s.row_text(0).starts_with("exec failed")) << s.screen_text();
}

TEST(PtySessionTest, CtrlCIsSigintAndTheModeStaysReadableAfterTheEnd) {
  // "ready" is printed after stty, so once it is on the screen the new mode is in force. Neither
  // flag touches ISIG, which keeps Ctrl-C a signal, and exec puts sleep in the shell's place, so
  // the status is that of sleep itself.
  PtySession s(shell("stty -echo -icanon; printf ready; exec sleep 30"));
  ASSERT_TRUE(s.wait_for_text(0, 0, "ready")) << s.screen_text();
  s.send("\x03");
  EXPECT_EQ(s.wait_exit(), ExitStatus::signaled(SIGINT));

  EXPECT_TRUE(s.original_termios().c_lflag & ECHO);
  EXPECT_TRUE(s.original_termios().c_lflag & ICANON);
  // The mode the program left behind, read after it ended.
  EXPECT_FALSE(s.current_termios().c_lflag & ECHO);
  EXPECT_FALSE(s.current_termios().c_lflag & ICANON);
}

TEST(PtySessionTest, TerminalAndEmulatorHaveTheRequestedSize) {
  SessionOptions options = shell("stty size; printf '\\033[10;40HZ'");
  options.rows = 10;
  options.cols = 40;
  PtySession s(options);
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(s.row_text(0).starts_with("10 40 ")) << s.screen_text();
  // Z goes to the last cell of the last row: 39 blanks and one character. A row of another length,
  // or a screen that had scrolled, would mean that the emulator's size is not the kernel's.
  EXPECT_EQ(s.row_text(9), blanks(39) + "Z");
  EXPECT_EQ(s.rows(), 10);
  EXPECT_EQ(s.cols(), 40);
}

TEST(PtySessionTest, KeysReachTheProgram) {
  PtySession s(shell("read line; echo \"got:$line\""));
  // Enter sends a carriage return, which the terminal in its usual mode turns into the line feed
  // that `read` waits for. The echo of the typed line takes row 0, hence the answer in row 1.
  s.send("abc\r");
  EXPECT_TRUE(s.wait_for_text(1, 0, "got:abc")) << s.screen_text();
  EXPECT_EQ(s.wait_exit(), ExitStatus::exited(0));
}

TEST(PtySessionTest, StdinCanComeFromAFileOrAPipe) {
  const std::string script =
      "read l; echo \"[$l]\"; test -t 0 || echo stdin-no-tty; test -t 1 && echo stdout-tty";
  TempDir dir;
  dir.write("in.txt", "from file\n");

  SessionOptions from_file = shell(script);
  from_file.stdin_from = StdinFrom::File;
  from_file.stdin_file = dir.file("in.txt");
  PtySession f(from_file);
  ASSERT_EQ(f.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(top_rows(f, 3), "[from file]\nstdin-no-tty\nstdout-tty\n");

  SessionOptions from_pipe = shell(script);
  from_pipe.stdin_from = StdinFrom::Pipe;
  PtySession p(from_pipe);
  // The line feed completes `read`, and closing afterwards gives the pipe its end. Standard output
  // stays on the terminal in both runs, so the result can be read from the screen.
  p.write_stdin("from pipe\n");
  p.close_stdin();
  ASSERT_EQ(p.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(top_rows(p, 3), "[from pipe]\nstdin-no-tty\nstdout-tty\n");
}

TEST(PtySessionTest, RunsInTheGivenDirectoryWithTheTestEnvironment) {
  TempDir dir;
  SessionOptions options = shell("pwd; echo \"$TERM\"; echo \"${PELVARO_E2E_LEAK-clean}\"");
  options.cwd = dir.path();
  // options.env was filled when shell() made the options, before this call. What is tested is that
  // the child gets that list and not the test process's environment as it is now: ${NAME-clean}
  // gives "clean" for an unset variable.
  setenv("PELVARO_E2E_LEAK", "leaked", 1);
  PtySession s(options);
  unsetenv("PELVARO_E2E_LEAK");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(top_rows(s, 3), dir.path() + "\nxterm-256color\nclean\n");
}

TEST(PtySessionTest, NoticesTitlesAndTheAlternateScreen) {
  PtySession s(shell("printf '\\033]0;ciao\\007\\033[?1049hALT\\033[?1049l'"));
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0));
  ASSERT_FALSE(s.titles().empty());
  EXPECT_EQ(s.titles().back(), "ciao");
  EXPECT_TRUE(s.altscreen_used());
  EXPECT_EQ(s.row_text(0), blanks(80)) << "text on the alternate screen goes with it";

  PtySession plain(shell("printf plain"));
  ASSERT_EQ(plain.wait_exit(), ExitStatus::exited(0));
  EXPECT_TRUE(plain.titles().empty());
  EXPECT_FALSE(plain.altscreen_used());
}

TEST(PtySessionTest, AnswersTerminalQueriesLikeATerminal) {
  // Raw mode is needed because the reply has no line feed, and -echo keeps it off the screen. With
  // the cursor at 3;5 the reply is the 6 bytes ESC [ 3 ; 5 R, as many as dd takes; tr then turns
  // ESC into a visible E.
  PtySession s(shell(
      "stty raw -echo; printf '\\033[3;5H\\033[6n'; reply=$(dd bs=1 count=6 2>/dev/null); "
      "printf '\\033[1;1H'; printf '[%s]' \"$reply\" | tr '\\033' E"));
  EXPECT_TRUE(s.wait_for_text(0, 0, "[E[3;5R]")) << s.screen_text();
  EXPECT_EQ(s.wait_exit(), ExitStatus::exited(0));
}

TEST(PtySessionTest, WaitsGiveUpAtTheirLimitAndTheChildIsReaped) {
  pid_t pid = -1;
  {
    PtySession s(shell("exec sleep 30"));
    pid = s.pid();
    EXPECT_FALSE(s.wait_for_text(0, 0, "never", 200ms));
    EXPECT_EQ(s.wait_exit(200ms), ExitStatus{});
    EXPECT_TRUE(s.running());
  }
  errno = 0;
  // For a child killed but not yet waited for, waitpid would give its id, and for a running one 0.
  // The value -1 with ECHILD means that no such child is left.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "the session reaped its child";
}

TEST(PtySessionTest, PlainRunHasNoTerminalAndCapturesBothStreams) {
  PlainOptions options;
  // The redirection stands in a subshell because in a POSIX shell a failed one on `:` ends the
  // whole script. "in" comes back through cat on standard output, while E goes to standard error.
  options.argv = {"/bin/sh", "-c",
                  "cat; printf E >&2; if (: </dev/tty) 2>/dev/null; then printf ' tty'; "
                  "else printf ' no-tty'; fi; exit 4"};
  options.stdin_data = "in";
  const PlainResult r = run_plain(options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, ExitStatus::exited(4));
  EXPECT_EQ(r.out, "in no-tty");
  EXPECT_EQ(r.err, "E");
}

TEST(PtySessionTest, PlainRunWithFilesForStdinAndStdout) {
  TempDir dir;
  dir.write("in.txt", "dal file");
  PlainOptions options;
  options.argv = {"/bin/sh", "-c", "cat; test -f in.txt && printf ' qui'"};
  options.cwd = dir.path();
  options.stdin_file = dir.file("in.txt");
  options.stdout_file = dir.file("out.txt");
  const PlainResult r = run_plain(options);
  EXPECT_EQ(r.status, ExitStatus::exited(0));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.file("out.txt")), "dal file qui");
}

TEST(PtySessionTest, PlainRunSurvivesLargeOutputAndUnreadInput) {
  PlainOptions options;
  // Both amounts exceed the 65536 bytes a Linux pipe holds by default. The two pipes have to be
  // emptied as they fill: reading one to its end first could leave the child blocked on the other.
  options.argv = {"/bin/sh", "-c", "head -c 200000 /dev/zero; head -c 300000 /dev/zero >&2"};
  const PlainResult big = run_plain(options);
  EXPECT_EQ(big.status, ExitStatus::exited(0));
  EXPECT_EQ(big.out.size(), 200000u);
  EXPECT_EQ(big.err.size(), 300000u);

  // The child ends without reading: the test process must not die of SIGPIPE.
  options.argv = {"/bin/sh", "-c", "exit 0"};
  options.stdin_data.assign(1 << 20, 'x');
  EXPECT_EQ(run_plain(options).status, ExitStatus::exited(0));
}

TEST(PtySessionTest, PlainRunIsKilledAtItsLimit) {
  PlainOptions options;
  options.argv = {"/bin/sh", "-c", "exec sleep 30"};
  options.limit = 200ms;
  const PlainResult r = run_plain(options);
  EXPECT_TRUE(r.timed_out);
  // The child is waited for after the kill, so the status is its death by SIGKILL and not Running.
  EXPECT_EQ(r.status, ExitStatus::signaled(SIGKILL));
}

// ---------------------------------------------------------------------------
// The program's start-up.

// How messages that end the run stand on the screen: PC attribute 3.
constexpr CellColour kMessageColour{6, 0};

// The whole screen as screen_text() gives it, holding only these lines.
std::string screen_with(const std::vector<Line>& lines) {
  // One entry for each row of the default window; those without a line stay empty, since
  // screen_text() cuts trailing blanks. {2, 3, "x"} puts three blanks and x in entry 2, and a row
  // of 25 or more would be out of range.
  std::vector<std::string> rows(25);
  for (const Line& l : lines) rows[static_cast<size_t>(l.row)] = blanks(l.col) + l.text;
  std::string out;
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

// Every glyph of a message in the message colour, one cell a character;
// reports the first cell that is not.
void expect_message_colour(const PtySession& s, const Line& l) {
  int col = l.col - 1;
  for (size_t i = 0; i < l.text.size(); ++i) {
    if ((static_cast<unsigned char>(l.text[i]) & 0xC0) != 0x80) ++col;  // not inside a character
    if (l.text[i] == ' ' || (static_cast<unsigned char>(l.text[i]) & 0xC0) == 0x80) continue;
    if (s.colour(l.row, col) != kMessageColour) {
      EXPECT_EQ(s.colour(l.row, col), kMessageColour) << "at " << Position{l.row, col};
      return;
    }
  }
}

const std::string kQuestion1 = "Manca il nome del file in cui salvare il codice.";
const std::string kQuestion2 = "Lo stampo a video senza salvarlo?";

class StartupE2E : public ::testing::Test {
 protected:
  SessionOptions pelvaro(const std::vector<std::string>& args) const {
    return pelvaro_session(dir_.path(), args);
  }
  void make_file(const std::string& name, size_t size) const {
    dir_.write(name, std::string(size, 'A'));
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_.file(name)); }

  TempDir dir_;
};

TEST_F(StartupE2E, EarlyEndsShowTheirMessageAndLeaveItOnTheScreen) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<Line> lines;
    Position cursor;
  };
  // Rows and columns count from 0. The expected cursor stands at column 0 under the last message
  // line: row 2 after one line, row 3 after two.
  const std::vector<Line> too_few = {{1, 3, "Non mi hai detto tutto..."}};
  const Case cases[] = {
      {"no argument", {}, too_few, {2, 0}},
      {"one argument", {"a.bin"}, too_few, {2, 0}},
      {"first name missing",
       {"manca.bin", "b.bin", "codice.txt"},
       {{1, 3, "Errore nel nome del primo file."}, {2, 3, "Probabilmente non esiste."}},
       {3, 0}},
      {"second name missing",
       {"a.bin", "manca.bin", "codice.txt"},
       {{1, 3, "Errore nel nome del secondo file."}, {2, 3, "Probabilmente non esiste."}},
       {3, 0}},
      {"second name a directory",
       {"a.bin", "cartella", "codice.txt"},
       {{1, 3, "Errore nel nome del secondo file."}, {2, 3, "Motivo: \u00E8 una directory."}},
       {3, 0}},
  };
  make_file("a.bin", 1000);
  make_file("b.bin", 1000);
  std::filesystem::create_directory(dir_.file("cartella"));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options = pelvaro(c.args);
    // An earlier command's output, which the start-up must clear away.
    options.preload = "$ ls\r\na.bin  b.bin\r\n$ pelvaro\r\n";
    PtySession s(options);
    EXPECT_EQ(s.wait_exit(), ExitStatus::exited(1)) << s.screen_text();

    // Read after the end: the message stays, as on the main screen.
    EXPECT_EQ(s.screen_text(), screen_with(c.lines));
    for (const Line& l : c.lines) expect_message_colour(s, l);
    EXPECT_EQ(s.cursor(), c.cursor);
    EXPECT_FALSE(s.altscreen_used());
    EXPECT_FALSE(exists("codice.txt")) << "no code file before the names are checked";
  }
}

TEST_F(StartupE2E, DifferentSizesAreReportedAndTheCodeFileIsLeftEmpty) {
  struct Case {
    std::string name;
    std::string first;     // 1000 bytes; the second file, b.bin, has 1001
    std::string shown_as;  // the first name as the report shows it
    bool code_file_existed;
  };
  // Bytes 1B and 07 have a left arrow and a bullet as their glyphs in code page 437, U+2190 and
  // U+2022. The second case also starts with a code file that has contents, so emptying one is
  // tested beside creating one.
  const Case cases[] = {
      {"plain names", "a.bin", "a.bin", false},
      // Control bytes in a name are shown as their glyphs, never sent to
      // the terminal, which would otherwise take this one as a new title.
      {"name holding an escape sequence", "x\x1b]0;PWNED\x07y",
       "x\u2190]0;PWNED\u2022y", true},
  };
  make_file("b.bin", 1001);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_file(c.first, 1000);
    if (c.code_file_existed) {
      dir_.write("codice.txt", "vecchio codice");
    } else {
      std::filesystem::remove(dir_.file("codice.txt"));
    }
    PtySession s(pelvaro({c.first, "b.bin", "codice.txt"}));
    EXPECT_EQ(s.wait_exit(), ExitStatus::exited(1)) << s.screen_text();

    EXPECT_EQ(s.screen_text(), screen_with({{1, 0, "I file hanno grandezze diverse!"},
                                            {4, 0, "  '" + c.shown_as + "' -> 1000 Byte"},
                                            {6, 0, "  'b.bin' -> 1001 Byte"}}));
    EXPECT_EQ(s.cursor(), (Position{7, 0}));
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(s.titles().empty()) << "title set to " << s.titles().front();
    ASSERT_TRUE(exists("codice.txt"));
    EXPECT_EQ(std::filesystem::file_size(dir_.file("codice.txt")), 0u);
  }
}

TEST_F(StartupE2E, PrintModeQuestionIgnoresOtherKeysAndEscEndsTheRun) {
  make_file("a.bin", 1000);
  make_file("b.bin", 1000);
  PtySession s(pelvaro({"a.bin", "b.bin"}));
  ASSERT_TRUE(s.wait_for_text(2, 3, kQuestion2)) << s.screen_text();
  const std::vector<Line> question = {{1, 3, kQuestion1}, {2, 3, kQuestion2}};
  // The text can be on the screen before the cursor has reached the row below it, so the cursor
  // gets a wait of its own.
  EXPECT_TRUE(s.wait_until([&] { return s.cursor() == Position{3, 0}; })) << s.cursor();
  EXPECT_EQ(s.screen_text(), screen_with(question));
  for (const Line& l : question) expect_message_colour(s, l);

  // Up (both forms a terminal sends), F1, Delete, a letter, Space.
  for (const char* key : {"\x1b[A", "\x1bOA", "\x1bOP", "\x1b[3~", "a", " "}) {
    s.send(key);
    // The pause gives the program time to take this key before the next one. Sent without it,
    // several keys could arrive in one read, and the run would no longer test them one at a time.
    s.pump_for(100ms);
  }
  s.pump_for(300ms);
  EXPECT_TRUE(s.running()) << "an ignored key ended the run";
  EXPECT_EQ(s.screen_text(), screen_with(question));
  EXPECT_EQ(s.cursor(), (Position{3, 0}));

  s.send("\x1b");
  EXPECT_EQ(s.wait_exit(), ExitStatus::exited(1));
  EXPECT_EQ(s.screen_text(), screen_with(question));
}

TEST_F(StartupE2E, EnterAtPrintModeQuestionClearsItAndGoesOn) {
  make_file("a.bin", 1000);
  make_file("b.bin", 1000);
  PtySession s(pelvaro({"a.bin", "b.bin"}));
  ASSERT_TRUE(s.wait_for_text(2, 3, kQuestion2)) << s.screen_text();
  s.send("\r");
  // Looks for the question's absence in both rows, whatever is drawn there next. The program may
  // still be running when the test ends; the session's destructor then kills it.
  EXPECT_TRUE(s.wait_until([&] {
    return s.row_text(1).find(kQuestion1) == std::string::npos &&
           s.row_text(2).find(kQuestion2) == std::string::npos;
  })) << s.screen_text();
}

TEST_F(StartupE2E, CtrlCAtTheQuestionEndsBySigintAndRestoresTheTerminal) {
  make_file("a.bin", 1000);
  make_file("b.bin", 1000);
  PtySession s(pelvaro({"a.bin", "b.bin"}));
  ASSERT_TRUE(s.wait_for_text(2, 3, kQuestion2)) << s.screen_text();
  const termios original = s.original_termios();
  ASSERT_TRUE((original.c_lflag & ECHO) && (original.c_lflag & ICANON));
  // Otherwise there would be nothing to restore.
  ASSERT_TRUE(s.wait_until([&] { return !(s.current_termios().c_lflag & ECHO); }))
      << "the question reads keys without echo";

  s.send("\x03");
  EXPECT_EQ(s.wait_exit(), ExitStatus::signaled(SIGINT));
  expect_mode_restored(s);
}

TEST_F(StartupE2E, WithoutATerminalTheScreenIsWrittenAsLinesOfText) {
  struct Case {
    std::string name;
    std::string stdout_file;
  };
  const Case cases[] = {{"stdout a pipe", ""}, {"stdout a file", "out.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainOptions options;
    // Run without arguments, the program ends at its first check with a message of one line.
    options.argv = pelvaro_command();
    options.cwd = dir_.path();
    if (!c.stdout_file.empty()) options.stdout_file = dir_.file(c.stdout_file);
    const PlainResult r = run_plain(options);
    EXPECT_EQ(r.status, ExitStatus::exited(1)) << r.err;
    const std::string out = c.stdout_file.empty() ? r.out : read_file(options.stdout_file);
    // One line per text, no empty rows, no indent, no escape byte; the
    // early end said on standard error too.
    EXPECT_EQ(out, "Non mi hai detto tutto...\n");
    EXPECT_EQ(r.err, "pelvaro: Non mi hai detto tutto...\n");
  }
}

}  // namespace
}  // namespace pelvaro::e2e
