#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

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

TEST(RenderFrameTest, ClipsToASmallTerminal) {
  const TerminalCaps caps = ansi_caps(16);
  ScreenModel s;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      s.put(r, c, static_cast<std::uint8_t>(c < 40 ? 'a' + r : '#'), 7);
    }
  }
  const std::string out = render_frame(s, nullptr, 10, 40, caps);
  const std::string text = visible(out);
  EXPECT_EQ(text.size(), 400u);
  EXPECT_EQ(text.find('#'), std::string::npos);
  EXPECT_EQ(text.find('k'), std::string::npos);  // row 10 and below stay out
  for (const auto& [row, col] : moves(out)) {
    EXPECT_LE(row, 10);
    EXPECT_LE(col, 40);
  }
  const std::pair<int, int> tiny[] = {{1, 1}, {0, 0}, {-3, 80}, {25, 0}};
  for (const auto& [rows, cols] : tiny) {
    EXPECT_EQ(visible(render_frame(s, nullptr, rows, cols, caps)).size(),
              static_cast<std::size_t>(std::max(rows, 0) * std::max(cols, 0)))
        << rows << "x" << cols;
  }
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

// The loader against the terminfo database installed on this machine.
class TerminfoCapsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* term = std::getenv("TERM")) saved_ = term;
  }
  void TearDown() override {
    if (saved_) setenv("TERM", saved_->c_str(), 1);
    else unsetenv("TERM");
  }
  std::optional<std::string> saved_;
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

TEST_F(TerminfoCapsTest, NoCursorAddressingMeansNoLiveScreen) {
  for (const char* term : {"dumb", "no-such-terminal-here"}) {
    setenv("TERM", term, 1);
    EXPECT_FALSE(terminfo_caps(-1).has_value()) << term;
  }
  unsetenv("TERM");
  EXPECT_FALSE(terminfo_caps(-1).has_value());
}

}  // namespace
}  // namespace pelvaro
