// Keys as a PC keyboard gives them, and names as the user typed them, in a
// real terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

using namespace std::chrono_literals;

// row80 for a text in UTF-8: its blanks counted in characters, not bytes.
std::string row80_utf8(int col, const std::string& text) {
  int chars = 0;
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return blanks(col) + text + blanks(80 - col - chars);
}

class KeysAndNamesE2E : public ::testing::Test {
 protected:
  SessionOptions pelvaro(const std::vector<std::string>& args) const { return pelvaro_session(dir_.path(), args); }
  void write_pair(const std::string& first, const std::string& second, size_t size,
                  const std::vector<Difference>& differences) const {
    const auto [a, b] = differing_pair(size, differences);
    dir_.write(first, a);
    dir_.write(second, b);
  }
  TempDir dir_;
};

// At the stop an extended key's second code is examined like any other:
// Ctrl-F6 gives 99 ("c"), Ctrl-F8 101 ("e"), Alt-F10 113 ("q"), as on a PC.
// Ctrl-F1 (94) and Shift-F1 (84) answer nothing.
TEST_F(KeysAndNamesE2E, ModifiedFunctionKeysAnswerAsTheirPcCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // one per stop
    int differences;                // counted in the end
    bool question_stays;
  };
  const std::string ctrl_f6 = "\x1b[17;5~", ctrl_f8 = "\x1b[19;5~", alt_f10 = "\x1b[21;3~";
  const Case cases[] = {
      {"Ctrl-F6 then Ctrl-F8", {ctrl_f6, ctrl_f8}, 2, true},
      {"Alt-F10", {alt_f10}, 3, false},
  };
  write_pair("A.BIN", "B.BIN", 30000, {{100, 1}, {10000, 2}, {20000, 3}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s(pelvaro({"A.BIN", "B.BIN", "x", "y"}));
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // The stop after i answers shows the count of i.
      if (i > 0) {
        ASSERT_TRUE(s.wait_for_text(6, 25, "Differenze trovate finora: " + std::to_string(i))) << s.screen_text();
      }
      ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
      if (i == 0) {
        s.send("\x1b[1;5P\x1b[1;2P");  // Ctrl-F1, Shift-F1: nothing
        s.pump_for(150ms);
        ASSERT_TRUE(wait_for_question(s)) << "an unanswering key answered\n" << s.screen_text();
      }
      s.send(c.keys[i]);
    }
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:" + std::to_string(c.differences)));
    EXPECT_EQ(s.row_text(8), c.question_stays ? row80(3, kQuestion) : blanks(80));
  }
}

// ESC [ and ESC O with nothing after them are Alt-[ and Alt-O, not Esc.
TEST_F(KeysAndNamesE2E, AltBracketAndAltOAtThePrintModeQuestionAreNotEsc) {
  write_pair("a.bin", "b.bin", 1000, {});
  PtySession s(pelvaro({"a.bin", "b.bin"}));
  ASSERT_TRUE(s.wait_for_text(2, 3, "Lo stampo a video senza salvarlo?")) << s.screen_text();
  for (const char* key : {"\x1b[", "\x1bO"}) {
    s.send(key);
    s.pump_for(300ms);  // far past the escape time
    ASSERT_TRUE(s.running()) << "taken as Esc\n" << s.screen_text();
  }
  EXPECT_EQ(s.text_at(2, 3).substr(0, 33), "Lo stampo a video senza salvarlo?");
  s.send("\r");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), row80(3, "File uguali!"));
}

// Keys go as the per-byte loop takes them, one a pass, whatever the speed
// of the machine: typed before the program starts, piped in, or typed in a
// burst at a question, they are read and dropped by the passes after them,
// so a key a pass has taken answers no later question; an Esc among them
// ends the comparison after the pass that reads it.
TEST_F(KeysAndNamesE2E, KeysTypedAheadAreReadOneAPassAndNeverAnswerALaterQuestion) {
  enum class How { FromStdin, TypedBeforeTheStart, BurstAtTheFirstQuestion };
  struct Case {
    const char* name;
    std::vector<Difference> differences;  // in two files of 1,000 bytes
    How how;
    std::string keys;
    bool waits_again;  // a later question waits for a key of its own: "e" answers it
    ExitStatus status;
    std::vector<Line> rows;
  };
  const std::string no_answer = "Non ho potuto leggere la risposta: l'ingresso \u00E8 finito.";
  const Case cases[] = {
      {"printf c | pelvaro", {{500, 'A'}}, How::FromStdin, "c", false, ExitStatus::exited(1),
       {{8, 3, kQuestion}, {9, 3, no_answer}}},
      {"printf xc | pelvaro", {{500, 'A'}}, How::FromStdin, "xc", false, ExitStatus::exited(1),
       {{8, 3, kQuestion}, {9, 3, no_answer}}},
      {"c typed before the start", {{500, 'A'}}, How::TypedBeforeTheStart, "c", true, ExitStatus::exited(0),
       {{8, 3, kQuestion}, {9, 3, "I file sono diversi! Differenze:1"},
        {10, 3, "Confronto interrotto: il codice copre solo i primi 500 byte."}}},
      {"Esc typed before the start", {}, How::TypedBeforeTheStart, "\x1b", false, ExitStatus::exited(0),
       {{8, 0, ""}, {9, 3, "Confronto interrotto: nessuna differenza nel primo byte."}}},
      {"c c at the stop at 2", {{2, 'A'}, {3, 'B'}}, How::BurstAtTheFirstQuestion, "cc", true,
       ExitStatus::exited(0),
       {{8, 3, kQuestion}, {9, 3, "I file sono diversi! Differenze:2"},
        {10, 3, "Confronto interrotto: il codice copre solo i primi 3 byte."}}},
      {"c Esc at the stop at 2", {{2, 'A'}, {3, 'B'}}, How::BurstAtTheFirstQuestion, "c\x1b", false,
       ExitStatus::exited(0),
       {{8, 0, ""}, {9, 3, "I file sono diversi! Differenze:1"},
        {10, 3, "Confronto interrotto: il codice copre solo i primi 2 byte."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_pair("a", "b", 1000, c.differences);
    SessionOptions options = pelvaro({"a", "b", "x", "y"});
    const std::string fifo = dir_.file("via");
    if (c.how == How::FromStdin) {
      dir_.write("tasti", c.keys);
      options.stdin_from = StdinFrom::File;
      options.stdin_file = dir_.file("tasti");
    } else if (c.how == How::TypedBeforeTheStart) {
      // The program starts only once the keys wait on the terminal, as when
      // they are typed while a shell runs something before it.
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      std::vector<std::string> argv = {"/bin/sh", "-c", "read -r via < \"$0\" && exec \"$@\"", fifo};
      argv.insert(argv.end(), options.argv.begin(), options.argv.end());
      options.argv = argv;
    }
    PtySession s(options);
    if (c.how == How::TypedBeforeTheStart) {
      s.send(c.keys);
      // Echoed by the terminal: the keys are in its input before the start.
      ASSERT_TRUE(s.wait_until([&] { return s.cursor().col > 0; })) << s.screen_text();
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "\n", 1), 1);
      ::close(fd);
      ::unlink(fifo.c_str());
    }
    if (c.how == How::BurstAtTheFirstQuestion) {
      ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
      s.send(c.keys);  // one write: the program reads them together
    }
    if (c.waits_again) {
      // The question of a later stop (or of the only one) waits for a key
      // the user types after it appears.
      if (c.how == How::BurstAtTheFirstQuestion) {
        ASSERT_TRUE(s.wait_for_text(6, 25, "Differenze trovate finora: 1")) << s.screen_text();
      }
      ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
      ASSERT_TRUE(s.wait_idle()) << s.screen_text();
      ASSERT_TRUE(s.running()) << "a key typed ahead answered the question\n" << s.screen_text();
      s.send("e");
    }
    ASSERT_EQ(s.wait_exit(), c.status) << s.screen_text();
    for (const Line& l : c.rows) {
      EXPECT_EQ(s.row_text(l.row), l.text.empty() ? blanks(80) : row80_utf8(l.col, l.text)) << "row " << l.row;
    }
  }
}

// pelvaro reads no more keys than its passes take: the rest of a pipe is
// there for the command after it, as it would be after any program that
// reads its input a key at a time.
TEST_F(KeysAndNamesE2E, KeysNoPassTookStayInThePipeForTheNextReader) {
  const std::string keys = "0123456789";
  constexpr size_t kBytes = 4;  // a pass a byte reads a key; the one whose read finds the end, none
  write_pair("a", "b", kBytes, {});
  PlainOptions options;
  options.argv = {"/bin/sh", "-c", "\"$@\" >/dev/null; printf '[resto:'; cat; printf ']'", "sh"};
  for (const std::string& word : pelvaro_command()) options.argv.push_back(word);
  for (const char* word : {"a", "b", "codice"}) options.argv.push_back(word);
  options.cwd = dir_.path();
  options.stdin_data = keys;
  const PlainResult r = run_plain(options);
  ASSERT_FALSE(r.timed_out) << r.err;
  const auto from = r.out.find("[resto:");
  ASSERT_NE(from, std::string::npos) << r.out;
  const std::string rest = r.out.substr(from + 7, r.out.size() - from - 8);
  EXPECT_EQ(r.out.back(), ']') << r.out;
  EXPECT_EQ(rest, keys.substr(kBytes)) << "a key for each pass, and no more";
}

// UTF-8 names show as their characters, one cell each; what the terminal
// cannot draw in one cell, invalid UTF-8 and control bytes show as PC
// glyphs. The program's own texts around them stay where the cells put them.
TEST_F(KeysAndNamesE2E, NamesAreShownAsTyped) {
  write_pair("A.BIN", "B.BIN", 2000, {{5, 'x'}});
  struct Case {
    std::string code_name;
    std::string shown;
  };
  const Case cases[] = {
      {"c\xC3\xB2" "dice \xC3\xA8", "c\u00F2dice \u00E8"},
      {"\xC5\x82\xC3\xB3" "d\xC5\xBA.txt", "\u0142\u00F3d\u017A.txt"},       // ł and ź are not PC glyphs
      {"x\xC3" "y\x1b[2J", "x\u251Cy\u2190[2J"},                             // cut short, then Esc
      {"\xE4\xB8\xAD.txt", "\u03A3\u2555\u00A1.txt"},                        // wide: its bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    PtySession s(pelvaro({"A.BIN", "B.BIN", c.code_name}));
    ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
    s.send("c");
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(11), row80_utf8(3, "Codice salvato nel file: " + c.shown));
    EXPECT_EQ(s.cursor(), (Position{13, 0}));
    EXPECT_TRUE(s.titles().empty());
  }

  // In a message: the text after the name follows its cells.
  PtySession m(pelvaro({"A.BIN", "B.BIN", "manca/\xC5\x82\xC3\xA8.txt"}));
  ASSERT_EQ(m.wait_exit(), ExitStatus::exited(1)) << m.screen_text();
  EXPECT_EQ(m.row_text(1), row80_utf8(3, "Impossibile creare il file del codice 'manca/\u0142\u00E8.txt'."));

  // In the size report.
  dir_.write("d\xC3\xA0ti.bin", "abc");
  PtySession r(pelvaro({"d\xC3\xA0ti.bin", "A.BIN", "C"}));
  ASSERT_EQ(r.wait_exit(), ExitStatus::exited(1)) << r.screen_text();
  EXPECT_EQ(r.row_text(4), row80_utf8(0, "  'd\u00E0ti.bin' -> 3 Byte"));
}

}  // namespace
}  // namespace pelvaro::e2e
