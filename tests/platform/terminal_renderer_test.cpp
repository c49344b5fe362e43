#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/narrow_charset.h"

namespace pelvaro {
namespace {

const std::string kReset = "\x1b[0m";

// A CSI sequence starting at i ("\x1b[" params final): its length, or 0.
std::size_t csi_length(const std::string& out, std::size_t i) {
  if (out.compare(i, 2, "\x1b[") != 0) return 0;
  std::size_t j = i + 2;
  while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';' || out[j] == '?')) ++j;
  if (j < out.size() && std::isalpha(static_cast<unsigned char>(out[j]))) return j + 1 - i;
  return 0;
}

// Any escape sequence starting at i: a CSI one, or Esc, intermediate bytes
// and a final byte (as "\x1b(B" in some sgr0); its length, or 0.
std::size_t escape_length(const std::string& out, std::size_t i) {
  if (const std::size_t n = csi_length(out, i)) return n;
  if (out[i] != '\x1b') return 0;
  std::size_t j = i + 1;
  while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x2F) ++j;
  return j < out.size() ? j + 1 - i : 0;
}

// The output without its escape sequences: what the terminal shows.
std::string visible(const std::string& out) {
  std::string shown;
  for (std::size_t i = 0; i < out.size();) {
    if (const std::size_t n = csi_length(out, i)) {
      i += n;
    } else {
      shown += out[i++];
    }
  }
  return shown;
}

// Every cursor move in the output, 1-based as the terminal counts.
std::vector<std::pair<int, int>> moves(const std::string& out) {
  std::vector<std::pair<int, int>> found;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t n = csi_length(out, i);
    if (n == 0 || out[i + n - 1] != 'H') continue;
    const std::string params = out.substr(i + 2, n - 3);
    const auto semi = params.find(';');
    if (semi == std::string::npos || params.find('?') != std::string::npos) continue;
    found.emplace_back(std::stoi(params.substr(0, semi)), std::stoi(params.substr(semi + 1)));
  }
  return found;
}

// The output played onto a blank terminal of rows x cols: cursor moves and
// visible characters only, one UTF-8 character per cell, other sequences
// skipped. A character off the terminal fails the test.
std::vector<std::string> painted(const std::string& out, int rows, int cols) {
  std::vector<std::string> cells(static_cast<std::size_t>(rows * cols), " ");
  int row = 0;
  int col = 0;
  for (std::size_t i = 0; i < out.size();) {
    if (const std::size_t n = escape_length(out, i)) {
      if (out[i + 1] == '[' && out[i + n - 1] == 'H' && out[i + 2] != '?') {
        const std::string params = out.substr(i + 2, n - 3);
        const auto semi = params.find(';');
        row = semi == std::string::npos ? 0 : std::stoi(params.substr(0, semi)) - 1;
        col = semi == std::string::npos ? 0 : std::stoi(params.substr(semi + 1)) - 1;
      }
      i += n;
      continue;
    }
    const auto lead = static_cast<unsigned char>(out[i]);
    if (lead < 0x20) {
      ++i;  // SI and the like, as in the linux sgr0
      continue;
    }
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (row < 0 || row >= rows || col < 0 || col >= cols) {
      ADD_FAILURE() << "character at row " << row + 1 << ", column " << col + 1 << " of a " << rows << "x"
                    << cols << " terminal";
    } else {
      cells[static_cast<std::size_t>(row * cols + col)] = out.substr(i, len);
    }
    ++col;
    i += len;
  }
  std::vector<std::string> lines(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) lines[static_cast<std::size_t>(r)] += cells[static_cast<std::size_t>(r * cols + c)];
  }
  return lines;
}

// One cell changed on a blank screen, drawn over the blank screen.
std::string render_one_cell(std::uint8_t glyph, std::uint8_t attribute, const TerminalCaps& caps) {
  const ScreenModel before;
  ScreenModel after;
  after.put(0, 0, glyph, attribute);
  return render_frame(after, &before, kRows, kColumns, caps);
}

TEST(PcColorTest, MapsPcNumbersToAnsiNumbers) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(pc_to_ansi_color(pc), expected[pc]) << "PC " << pc;
}

TEST(RenderColorTest, SixteenColors) {
  const struct {
    int attribute;
    std::string colors;
  } cases[] = {
      {0x03, "\x1b[36m\x1b[40m"},  // cyan
      {0x04, "\x1b[31m\x1b[40m"},  // red
      {0x07, "\x1b[37m\x1b[40m"},  // light grey
      {0x08, "\x1b[90m\x1b[40m"},  // dark grey
      {0x0C, "\x1b[91m\x1b[40m"},  // light red
      {0x0E, "\x1b[93m\x1b[40m"},  // yellow
      {0x1F, "\x1b[97m\x1b[44m"},  // white on blue
      {0x60, "\x1b[30m\x1b[43m"},  // black on brown
      {0xC1, "\x1b[34m\x1b[101m"}, // blue on light red
  };
  const TerminalCaps caps = ansi_caps(16);
  for (const auto& c : cases) {
    EXPECT_EQ(render_one_cell('X', static_cast<std::uint8_t>(c.attribute), caps),
              "\x1b[1;1H" + kReset + c.colors + "X" + kReset)
        << "attribute " << c.attribute;
  }
}

TEST(RenderColorTest, FewerColorsUseBoldForBrightForegrounds) {
  const struct {
    int colors;
    int attribute;
    std::string sequence;
  } cases[] = {
      {8, 0x04, "\x1b[31m\x1b[40m"},
      {8, 0x0C, "\x1b[1m\x1b[31m\x1b[40m"},
      {8, 0x9F, "\x1b[1m\x1b[37m\x1b[44m"},  // bright background drawn plain
      {0, 0x07, ""},
      {0, 0x0F, "\x1b[1m"},
      {0, 0x70, "\x1b[7m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_one_cell('X', static_cast<std::uint8_t>(c.attribute), ansi_caps(c.colors)),
              "\x1b[1;1H" + kReset + c.sequence + "X" + kReset)
        << c.colors << " colours, attribute " << c.attribute;
  }
}

TEST(RenderFrameTest, SendsOnlyChangedCells) {
  const TerminalCaps caps = ansi_caps(16);
  ScreenModel before;
  before.console_write("uguale");
  ScreenModel after = before;
  EXPECT_EQ(render_frame(after, &before, kRows, kColumns, caps), "");

  after.put(2, 4, 'A', 7);
  after.put(2, 5, 'B', 7);  // follows on: no cursor move
  after.put(2, 6, 'C', 0x1E);
  after.put(10, 79, 'D', 0x1E);
  EXPECT_EQ(render_frame(after, &before, kRows, kColumns, caps),
            "\x1b[3;5H" + kReset + "\x1b[37m\x1b[40mAB" + kReset + "\x1b[93m\x1b[44mC" +
                "\x1b[11;80HD" + kReset);

  // A change of attribute alone is a change.
  ScreenModel recoloured = before;
  recoloured.put(0, 0, 'u', 0x70);
  EXPECT_EQ(visible(render_frame(recoloured, &before, kRows, kColumns, caps)), "u");
}

TEST(RenderFrameTest, FullRedrawClearsAndDrawsEveryCell) {
  const TerminalCaps caps = ansi_caps(16);
  ScreenModel s;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) s.put(r, c, static_cast<std::uint8_t>('a' + r), 7);
  }
  const std::string out = render_frame(s, nullptr, 50, 132, caps);
  EXPECT_EQ(out.rfind(kReset + caps.clear, 0), 0u);
  const std::string text = visible(out);
  ASSERT_EQ(text.size(), static_cast<std::size_t>(kRows * kColumns));
  EXPECT_EQ(text.substr(0, 80), std::string(80, 'a'));
  EXPECT_EQ(text.substr(24 * 80), std::string(80, 'y'));
  EXPECT_EQ(moves(out).size(), static_cast<std::size_t>(kRows));  // one per row, none inside a row
}

TEST(RenderFrameTest, ASmallTerminalShowsWhatFitsAndANoticeOfTheSizeNeeded) {
  const TerminalCaps caps = ansi_caps(16);
  ScreenModel s;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) s.put(r, c, static_cast<std::uint8_t>('a' + r), 7);
  }
  const struct {
    int rows;
    int cols;
    int shown_rows;  // of the screen, from the top
    int notice_row;  // -1: none
  } cases[] = {
      {10, 40, 9, 9},   // the notice takes the last row
      {10, 30, 9, 9},   // too narrow for it all: the short notice
      {20, 60, 19, 19},
      {25, 79, 24, 24}, // one column short is too small too
      {24, 80, 23, 23},
      {30, 60, 25, 25}, // a spare row below the screen holds it
      {25, 80, 25, -1},
      {50, 132, 25, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    const std::vector<std::string> shown = painted(render_frame(s, nullptr, c.rows, c.cols, caps), c.rows, c.cols);
    const int width = std::min(c.cols, kColumns);
    for (int r = 0; r < c.rows; ++r) {
      std::string expected(static_cast<std::size_t>(c.cols), ' ');
      if (r == c.notice_row) {
        const std::string notice = c.cols < 37 ? "Servono 80x25"
                                               : "Terminale " + std::to_string(c.cols) + "x" +
                                                     std::to_string(c.rows) + ": servono almeno 80x25";
        expected.replace(0, notice.size(), notice);
      } else if (r < c.shown_rows) {
        expected.replace(0, static_cast<std::size_t>(width), static_cast<std::size_t>(width), static_cast<char>('a' + r));
      }
      EXPECT_EQ(shown[static_cast<std::size_t>(r)], expected.substr(0, static_cast<std::size_t>(c.cols))) << "row " << r;
    }
  }

  // The notice goes with a full redraw only: a frame of changes leaves it be.
  ScreenModel changed = s;
  changed.put(9, 0, 'Z', 7);
  changed.put(8, 0, 'Y', 7);
  EXPECT_EQ(visible(render_frame(changed, &s, 10, 40, caps)), "Y");

  // Where even the notice does not fit, nothing is written off the terminal.
  const std::pair<int, int> tiny[] = {{1, 1}, {0, 0}, {-3, 80}, {25, 0}, {2, 5}};
  for (const auto& [rows, cols] : tiny) {
    const std::string text = visible(render_frame(s, nullptr, rows, cols, caps));
    EXPECT_LE(text.size(), static_cast<std::size_t>(std::max(rows, 0) * std::max(cols, 0))) << rows << "x" << cols;
    if (rows > 0 && cols > 0) painted(render_frame(s, nullptr, rows, cols, caps), rows, cols);
  }
  EXPECT_EQ(painted(render_frame(s, nullptr, 2, 5, caps), 2, 5), (std::vector<std::string>{"aaaaa", "Servo"}));
}

TEST(RenderFrameTest, TheNoticeSparesTheBottomRightCellWhereItWouldScroll) {
  TerminalCaps caps = ansi_caps(16);
  caps.last_cell_scrolls = true;
  const ScreenModel s;
  // 36 characters of notice on 36 columns: the last would scroll.
  const std::string out = render_frame(s, nullptr, 5, 36, caps);
  EXPECT_EQ(painted(out, 5, 36)[4], "Terminale 36x5: servono almeno 80x2 ");
  EXPECT_EQ(painted(render_frame(s, nullptr, 5, 13, caps), 5, 13)[4], "Servono 80x2 ");
}

TEST(RenderFrameTest, ControlBytesGoOutAsGlyphs) {
  const TerminalCaps caps = ansi_caps(16);
  const ScreenModel before;
  ScreenModel after;
  after.console_write(std::string("\x1b[2J\x07\r\t\x08\x7f\x9b\x01", 11));
  after.put(1, 0, 0x0A, 7);
  after.put(1, 1, 0x00, 7);
  const std::string text = visible(render_frame(after, &before, kRows, kColumns, caps));
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << "raw control byte " << int{b};
  }
  EXPECT_EQ(text, "\u2190[2J\u2022\u266A\u25CB\u25D8\u2302\u00A2\u263A\u25D9 ");
}

TEST(RenderFrameTest, ACellHoldingACharacterShowsIt) {
  const TerminalCaps caps = ansi_caps(16);
  const ScreenModel before;
  ScreenModel after;
  after.put(0, 0, '?', 7, 0x142);
  after.put(0, 1, '?', 7, 0x1D400);
  after.put(0, 2, 0x8A, 7);
  EXPECT_EQ(visible(render_frame(after, &before, kRows, kColumns, caps)), "\u0142\U0001D400\u00E8");
  EXPECT_EQ(plain_text(after), "\u0142\U0001D400\u00E8\n");
  // The same glyph with another character is a change to draw.
  ScreenModel again = after;
  again.put(0, 0, '?', 7, 0x17A);
  EXPECT_EQ(visible(render_frame(again, &after, kRows, kColumns, caps)), "\u017A");
}

TEST(RenderFrameTest, SkipsTheBottomRightCellWhereItWouldScroll) {
  TerminalCaps caps = ansi_caps(16);
  caps.last_cell_scrolls = true;
  const ScreenModel before;
  ScreenModel after;
  after.put(24, 79, 'Z', 7);
  after.put(24, 78, 'Y', 7);
  EXPECT_EQ(visible(render_frame(after, &before, 25, 80, caps)), "Y");
  EXPECT_EQ(visible(render_frame(after, &before, 30, 100, caps)), "YZ");
  caps.last_cell_scrolls = false;
  EXPECT_EQ(visible(render_frame(after, &before, 25, 80, caps)), "YZ");
}

TEST(CursorToTest, ExpandsTheTerminfoString) {
  TerminalCaps caps;
  EXPECT_EQ(cursor_to(caps, 0, 0), "\x1b[1;1H");
  EXPECT_EQ(cursor_to(caps, 24, 79), "\x1b[25;80H");
  caps.cup = "\x1bY%p1%' '%+%c%p2%' '%+%c";
  EXPECT_EQ(cursor_to(caps, 2, 3), "\x1bY\x22\x23");
}

TEST(PlainTextTest, DropsTrailingBlanksAndEmptyRows) {
  ScreenModel s;
  EXPECT_EQ(plain_text(s), "");
  s.console_write("S    ");
  s.put(0, 0, 'S', 0x1F);
  s.put(0, 1, 0x8A, 7);
  s.put(0, 2, 0xDB, 7);
  s.put(0, 3, 0x00, 7);
  s.put(3, 2, 0x01, 7);
  s.put(3, 79, ' ', 0x70);
  EXPECT_EQ(plain_text(s), "S\u00E8\u2588\n\n\n  \u263A\n");
  s.put(24, 79, 'z', 7);
  const std::string text = plain_text(s);
  EXPECT_EQ(text.substr(text.size() - 82), "\n" + std::string(79, ' ') + "z\n");
}

// Text written from (row, col) in attribute 7.
void put_text(ScreenModel& s, int row, int col, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    s.put(row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), 7);
  }
}

TEST(PlainChangesTest, ALogAddsTheChangedRowsAndTheWaitingQuestion) {
  ScreenModel printed;
  put_text(printed, 1, 2, "Titolo");
  put_text(printed, 6, 3, "12%   Differenze: 1");
  put_text(printed, 7, 3, "Stima");
  put_text(printed, 8, 3, "Domanda?");

  ScreenModel next = printed;
  put_text(next, 6, 3, "56%   Differenze: 2");
  for (int c = 3; c < 8; ++c) next.put(7, c, ' ', 3);  // blanked: nothing to read
  put_text(next, 9, 3, "Fine \x8A qui");

  const struct {
    std::string name;
    const ScreenModel* screen;
    int waiting_row;
    std::string expected;
  } cases[] = {
      {"a stop: the question again", &next, 8, "   56%   Differenze: 2\n   Domanda?\n   Fine \u00E8 qui\n"},
      {"the end: changes only", &next, -1, "   56%   Differenze: 2\n   Fine \u00E8 qui\n"},
      {"nothing new", &printed, -1, ""},
      {"a blank waiting row", &next, 12, "   56%   Differenze: 2\n   Fine \u00E8 qui\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain_changes(*c.screen, printed, c.waiting_row), c.expected) << c.name;
  }

  // Only the text counts: a log has no colours.
  ScreenModel recoloured = printed;
  recoloured.put(1, 2, 'T', 0x0C);
  EXPECT_EQ(plain_changes(recoloured, printed, -1), "");
}

// The colours the Linux console gives each character of the output, in the
// PC palette: its SGR handling as the kernel does it. Bold is no face of its
// own there but the intensity bit of the PC attribute; 90..97 are bold with
// 30..37; dim draws in the console's own colour for it, dark grey.
std::vector<std::pair<int, int>> linux_console_colours(const std::string& out) {
  static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::vector<std::pair<int, int>> shown;
  int fg = 7;
  int bg = 0;
  int intensity = 1;  // 0 dim, 1 normal, 2 bold
  for (std::size_t i = 0; i < out.size();) {
    if (const std::size_t n = escape_length(out, i)) {
      if (out[i + 1] == '[' && out[i + n - 1] == 'm') {
        std::string params = out.substr(i + 2, n - 3);
        std::size_t from = 0;
        for (;;) {
          const std::size_t semi = params.find(';', from);
          const std::string p = params.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
          int v = p.empty() ? 0 : std::stoi(p);
          if (v == 0) {
            fg = 7;
            bg = 0;
            intensity = 1;
          } else if (v == 1) {
            intensity = 2;
          } else if (v == 2) {
            intensity = 0;
          } else if (v == 22) {
            intensity = 1;
          } else {
            if (v >= 90 && v <= 97) {
              intensity = 2;
              v -= 60;
            }
            if (v >= 30 && v <= 37) fg = kPc[v - 30];
            if (v >= 40 && v <= 47) bg = kPc[v - 40];
          }
          if (semi == std::string::npos) break;
          from = semi + 1;
        }
      }
      i += n;
      continue;
    }
    const auto b = static_cast<unsigned char>(out[i]);
    if (b >= 0x20 && (b & 0xC0) != 0x80) {
      shown.emplace_back(intensity == 0 ? 8 : intensity == 2 ? fg ^ 8 : fg, bg);
    }
    ++i;
  }
  return shown;
}

// The loader against the terminfo database installed on this machine.
// The loader reads TERM, NO_COLOR and the locale; each test sets what it
// needs, in a UTF-8 locale unless it says otherwise.
class TerminfoCapsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    }
    unsetenv("NO_COLOR");
    setenv("LC_ALL", "C.UTF-8", 1);
  }
  void TearDown() override {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  static constexpr const char* kNames[] = {"TERM", "NO_COLOR", "LC_ALL"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(TerminfoCapsTest, ReadsColoursAndCursorAddressing) {
  setenv("TERM", "xterm-256color", 1);
  const auto xterm = terminfo_caps(-1);
  ASSERT_TRUE(xterm.has_value());
  EXPECT_EQ(xterm->colors, 16);
  EXPECT_EQ(xterm->fg[6], "\x1b[36m");
  EXPECT_EQ(xterm->fg[9], "\x1b[91m");
  EXPECT_EQ(xterm->bg[4], "\x1b[44m");
  EXPECT_EQ(cursor_to(*xterm, 4, 9), "\x1b[5;10H");
  EXPECT_FALSE(xterm->last_cell_scrolls);

  setenv("TERM", "linux", 1);
  const auto console = terminfo_caps(-1);
  ASSERT_TRUE(console.has_value());
  EXPECT_EQ(console->colors, 8);
  EXPECT_TRUE(console->fg[9].empty());
}

TEST_F(TerminfoCapsTest, TheLinuxConsoleShowsEachColourOfTheScreenAsThePcDoes) {
  setenv("TERM", "linux", 1);
  const auto console = terminfo_caps(-1);
  ASSERT_TRUE(console.has_value());
  // The screen's attributes, dark grey of the empty track first.
  for (const int attribute : {0x08, 0x03, 0x04, 0x07, 0x0C, 0x0F}) {
    const auto shown = linux_console_colours(render_one_cell(0xDB, static_cast<std::uint8_t>(attribute), *console));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(attribute & 0x0F, 0)) << "attribute " << attribute;
  }
}

TEST_F(TerminfoCapsTest, PaddingIsExpandedNeverSentAsText) {
  ScreenModel s;
  const int attributes[] = {0x03, 0x04, 0x07, 0x08, 0x0C, 0x70};
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      s.put(r, c, static_cast<std::uint8_t>('A' + r), static_cast<std::uint8_t>(attributes[(r + c) % 6]));
    }
  }
  ScreenModel changed = s;
  changed.put(3, 7, '#', 0x0C);
  changed.put(20, 70, '#', 0x03);
  // Terminals whose entries pad their strings ("$<5>" and the like).
  for (const char* term : {"vt100", "vt102", "vt220", "linux", "wsvt25"}) {
    SCOPED_TRACE(term);
    setenv("TERM", term, 1);
    const auto caps = terminfo_caps(-1);
    ASSERT_TRUE(caps.has_value());
    const std::string full = render_frame(s, nullptr, 25, 80, *caps);
    const std::string part = render_frame(changed, &s, 25, 80, *caps);
    const std::string small = render_frame(s, nullptr, 10, 40, *caps);
    for (const std::string* out : {&full, &part, &small, &caps->civis, &caps->cnorm}) {
      EXPECT_EQ(out->find("$<"), std::string::npos) << *out;
    }
    EXPECT_EQ(cursor_to(*caps, 4, 9), "\x1b[5;10H");
    // The layout stands: every row where it belongs.
    const std::vector<std::string> shown = painted(full + part, 25, 80);
    EXPECT_EQ(shown[0], std::string(80, 'A'));
    EXPECT_EQ(shown[3], std::string(7, 'D') + "#" + std::string(72, 'D'));
    EXPECT_EQ(shown[24].substr(0, 79), std::string(79, 'Y'));
  }
}

// NO_COLOR set and not empty: not one colour sequence, and every cell where
// it stands; empty, it asks for nothing.
TEST_F(TerminfoCapsTest, NoColorSendsNoColour) {
  setenv("TERM", "xterm-256color", 1);
  ScreenModel s;
  for (int c = 0; c < kColumns; ++c) s.put(4, c, 0xDB, c < 40 ? 0x03 : 0x08);
  for (int c = 0; c < 10; ++c) s.put(9, c, static_cast<std::uint8_t>('a' + c), 0x04);
  const auto coloured = terminfo_caps(-1);
  ASSERT_TRUE(coloured.has_value());
  const std::string with_colour = render_frame(s, nullptr, 25, 80, *coloured);
  EXPECT_NE(with_colour.find("\x1b[36m"), std::string::npos);

  for (const char* value : {"1", "no", "0"}) {
    SCOPED_TRACE(value);
    setenv("NO_COLOR", value, 1);
    const auto caps = terminfo_caps(-1);
    ASSERT_TRUE(caps.has_value());
    EXPECT_EQ(caps->colors, 0);
    const std::string out = render_frame(s, nullptr, 25, 80, *caps);
    // No SGR with a colour parameter: 30-37, 38, 39, 40-47, 48, 49, 90-97, 100-107.
    for (std::size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
      const std::size_t end = out.find_first_of("ABCDHJKhlm", i + 2);
      ASSERT_NE(end, std::string::npos);
      if (out[end] != 'm') continue;
      std::string params = out.substr(i + 2, end - i - 2);
      for (std::size_t from = 0; from <= params.size();) {
        const std::size_t to = std::min(params.find(';', from), params.size());
        const std::string p = params.substr(from, to - from);
        const int n = p.empty() ? 0 : std::stoi(p);
        EXPECT_FALSE((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) << "colour " << n << " in " << params;
        from = to + 1;
      }
    }
    const std::vector<std::string> shown = painted(out, 25, 80);
    EXPECT_EQ(shown[9].substr(0, 10), "abcdefghij");
    EXPECT_EQ(shown, painted(with_colour, 25, 80)) << "the cells stay where they are";
  }
  setenv("NO_COLOR", "", 1);
  EXPECT_EQ(terminfo_caps(-1)->colors, 16);
}

bool only_ascii(const std::string& out) {
  return std::none_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// In the C locale the box and the track go out in the terminal's
// line-drawing set, between its smacs and rmacs, the texts as ASCII; in a
// UTF-8 locale as ever.
TEST_F(TerminfoCapsTest, ALocaleWithoutUtf8GetsTheLineDrawingSetOrAscii) {
  ScreenModel s;
  for (int c = 2; c <= 54; ++c) s.put(3, c, 0xDB, 0x04);
  s.put(9, 3, 0x8A, 0x03);  // è
  s.put(9, 4, '!', 0x03);
  s.put(10, 3, 0xC4, 0x03);  // ─
  s.put(11, 3, '?', 0x03, U'\u0142');  // ł, a name's character the PC set lacks

  setenv("TERM", "xterm-256color", 1);
  const std::string utf8 = render_frame(s, nullptr, 25, 80, *terminfo_caps(-1));
  EXPECT_NE(utf8.find("\xE2\x96\x88"), std::string::npos) << "UTF-8 locale: the block as ever";

  setenv("LC_ALL", "C", 1);
  const auto xterm = terminfo_caps(-1);
  ASSERT_TRUE(xterm.has_value() && xterm->narrow);
  const std::string out = render_frame(s, nullptr, 25, 80, *xterm);
  EXPECT_TRUE(only_ascii(out)) << out;
  // xterm has no solid block in its set: the shade stands in for it.
  EXPECT_NE(out.find("\x1b(0" + std::string(53, 'a') + "\x1b(B"), std::string::npos) << out;
  EXPECT_NE(out.find("e!"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b(0q\x1b(B"), std::string::npos) << out;
  EXPECT_NE(out.find("?"), std::string::npos);
  const std::vector<std::string> shown = painted(out, 25, 80);
  EXPECT_EQ(shown[9].substr(3, 2), "e!");

  // The Linux console's set has the block itself.
  setenv("TERM", "linux", 1);
  const auto console = terminfo_caps(-1);
  ASSERT_TRUE(console.has_value() && console->narrow);
  const std::string on_console = render_frame(s, nullptr, 25, 80, *console);
  EXPECT_TRUE(only_ascii(on_console));
  EXPECT_NE(on_console.find(console->smacs + std::string(53, '0')), std::string::npos) << on_console;

  // A terminal without a line-drawing set: ASCII alone.
  setenv("TERM", "ansi.sys", 1);
  if (const auto plain = terminfo_caps(-1); plain && plain->smacs.empty()) {
    const std::string ascii = render_frame(s, nullptr, 25, 80, *plain);
    EXPECT_TRUE(only_ascii(ascii));
    EXPECT_NE(ascii.find(std::string(53, '#')), std::string::npos) << ascii;
  }
}

TEST(NarrowCharsetTest, EachCharacterAsTheSetOrTheLinesOrAscii) {
  const NarrowCharset ascii(static_cast<locale_t>(nullptr), "");
  const NarrowCharset lines(static_cast<locale_t>(nullptr), "``aaffggjjkkllmmnnqqttuuvvwwxx~~");
  const NarrowCharset with_block(static_cast<locale_t>(nullptr), "0\x7F" "aaqqxx");
  struct Case {
    char32_t cp;
    NarrowGlyph ascii, lines, with_block;
  };
  const Case cases[] = {
      {U'A', {"A"}, {"A"}, {"A"}},
      {U' ', {" "}, {" "}, {" "}},
      {U'\u2588', {"#"}, {"a", true}, {"\x7F", true}},  // █
      {U'\u2592', {"#"}, {"a", true}, {"a", true}},      // ▒
      {U'\u2500', {"-"}, {"q", true}, {"q", true}},      // ─
      {U'\u2550', {"-"}, {"q", true}, {"q", true}},      // ═
      {U'\u2502', {"|"}, {"x", true}, {"x", true}},      // │
      {U'\u250C', {"+"}, {"l", true}, {"+"}},            // ┌
      {U'\u256C', {"+"}, {"n", true}, {"+"}},            // ╬
      {U'\u00E8', {"e"}, {"e"}, {"e"}},                  // è
      {U'\u00C0', {"A"}, {"A"}, {"A"}},                  // À
      {U'\u0142', {"?"}, {"?"}, {"?"}},                  // ł
      {U'\u263A', {"?"}, {"?"}, {"?"}},                  // ☺, a control byte's glyph
      {U'\u00A0', {" "}, {" "}, {" "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    EXPECT_EQ(ascii.glyph(c.cp), c.ascii);
    EXPECT_EQ(lines.glyph(c.cp), c.lines);
    EXPECT_EQ(with_block.glyph(c.cp), c.with_block);
  }
}

TEST_F(TerminfoCapsTest, NoCursorAddressingMeansNoLiveScreen) {
  for (const char* term : {"dumb", "no-such-terminal-here"}) {
    setenv("TERM", term, 1);
    EXPECT_FALSE(terminfo_caps(-1).has_value()) << term;
  }
  unsetenv("TERM");
  EXPECT_FALSE(terminfo_caps(-1).has_value());
}

const TerminalCaps kCapsAnsi = ansi_caps(16);

// A screen of the terminal's own size.
TEST(TerminalRendererTest, DrawnWholeAtANewSizeAndOnlyItsChangesAtTheSameSize) {
  ScreenModel prima(2, 100), dopo(2, 100);
  dopo.put(1, 99, 'z', 0x0C);
  const std::string cambio = render_frame(dopo, &prima, kCapsAnsi);
  EXPECT_EQ(cambio.find(kCapsAnsi.clear), std::string::npos);
  EXPECT_NE(cambio.find("\x1b[2;100H"), std::string::npos) << "past column 80 and row 25 of the PC screen";
  EXPECT_NE(cambio.find('z'), std::string::npos);

  ScreenModel altra(3, 100);
  altra.put(2, 0, 'q', 7);
  const std::string intera = render_frame(altra, &prima, kCapsAnsi);
  EXPECT_EQ(intera.rfind(kCapsAnsi.sgr0 + kCapsAnsi.clear, 0), 0u) << "another size: cleared and drawn afresh";
  EXPECT_NE(intera.find('q'), std::string::npos);
}

}  // namespace
}  // namespace pelvaro
