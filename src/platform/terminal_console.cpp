#include "platform/terminal_console.h"

#include "platform/lingua.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/plain_report.h"
#include "platform/terminal_signals.h"

namespace pelvaro {

namespace {

constexpr double kFrameSeconds = 1.0 / 30;
constexpr double kProgressSeconds = 0.2;

// Characters, not bytes, of a UTF-8 text.
std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The text cut after `most` characters, never inside one.
std::string fit_utf8(const std::string& s, std::size_t most) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == most) return s.substr(0, i);
  }
  return s;
}


bool term_is_usable() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace

std::unique_ptr<TerminalConsole> TerminalConsole::open(const ConsoleSetup& setup) {
  int keys_fd = STDIN_FILENO;
  std::unique_ptr<FileDescriptor> keys_tty;
  if (setup.keys_from_tty) {
    // Kept clear of 0..2, as the display's descriptor is.
    const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      keys_tty = std::make_unique<FileDescriptor>(fcntl(fd, F_DUPFD_CLOEXEC, 3));
      close(fd);
    }
    keys_fd = keys_tty && keys_tty->valid() ? keys_tty->get() : -1;
  }
  const bool keys_from_terminal = keys_fd >= 0 && isatty(keys_fd) == 1;
  std::unique_ptr<TerminalConsole> console(new TerminalConsole(keys_fd, keys_from_terminal, setup));
  TerminalConsole& c = *console;
  c.keys_tty_ = std::move(keys_tty);
  c.stdout_is_terminal_ = isatty(STDOUT_FILENO) == 1;
  if (keys_fd < 0 || fcntl(keys_fd, F_GETFL) == -1) c.keys_.set_ended();
  const bool no_screen = setup.quiet || setup.progress_line;
  if (no_screen) {
    // Nowhere to draw: the line on standard error, or nothing at all.
  } else if (c.stdout_is_terminal_) {
    c.display_fd_ = STDOUT_FILENO;
  } else {
    // Kept clear of 0..2 in case one of them is closed.
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      c.tty_ = std::make_unique<FileDescriptor>(fcntl(fd, F_DUPFD_CLOEXEC, 3));
      close(fd);
      c.display_fd_ = c.tty_->get();
    }
  }
  c.report_to_stdout_ = !setup.quiet && (no_screen || !c.stdout_is_terminal_);
  c.early_lines_to_stderr_ = !setup.program.empty() && (setup.quiet || !c.stdout_is_terminal_);
  if (c.display_fd_ >= 0 && term_is_usable()) c.caps_ = terminfo_caps(c.display_fd_);
  if (keys_from_terminal) c.raw_ = std::make_unique<RawMode>(keys_fd);
  if (c.caps_ || c.raw_) {
    install_signal_handlers(c.caps_ ? c.display_fd_ : -1, c.caps_ ? c.caps_->rmacs + c.caps_->sgr0 + c.caps_->cnorm : std::string());
  }
  return console;
}

// Off a terminal each byte is a key.
TerminalConsole::TerminalConsole(int keys_fd, bool keys_from_terminal, ConsoleSetup setup)
    : keys_(keys_fd, keys_from_terminal), setup_(std::move(setup)) {}

TerminalConsole::~TerminalConsole() { finish(); }

double TerminalConsole::now() { return monotonic_seconds(); }

void TerminalConsole::refresh() {
  if (finished_) return;
  draw(true);
  draw_progress(false);
}

void TerminalConsole::early_end_line(std::string_view line) { early_lines_.emplace_back(line); }

void TerminalConsole::write_err(std::string_view text) { write_all(STDERR_FILENO, text); }

void TerminalConsole::draw_progress(bool final) {
  if (!setup_.progress_line || setup_.progress_first_row < 0) return;
  if (!final && progress_version_ == screen_.version()) return;
  const double t = now();
  if (!final && progress_time_ >= 0 && t - progress_time_ < kProgressSeconds) return;
  progress_version_ = screen_.version();
  progress_time_ = t;
  std::string line;
  for (const std::string& text : plain_report_lines(screen_, setup_.progress_first_row, setup_.progress_last_row)) {
    line += (line.empty() ? "" : "  ") + text;
  }
  // One row of the terminal, or the carriage return would not reach its start.
  int width = kColumns;
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) width = ws.ws_col;
  const std::size_t most = static_cast<std::size_t>(std::max(width - 1, 1));
  line = fit_utf8(line, most);
  if (line == progress_shown_ && !final) return;
  if (line.empty() && progress_shown_.empty()) return;  // a run that ended before its progress
  std::string out = "\r" + line;
  // Blanks over what the longer line before left.
  const std::size_t now_cells = utf8_length(line), before = utf8_length(progress_shown_);
  if (before > now_cells) out += std::string(before - now_cells, ' ') + "\r" + line;
  if (final) out += "\n";
  write_err(out);
  progress_shown_ = final ? std::string() : line;
}

void TerminalConsole::progress_note(std::string_view note) {
  if (!setup_.progress_line) return;
  int width = kColumns;
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) width = ws.ws_col;
  const std::string line = fit_utf8(std::string(note), static_cast<std::size_t>(std::max(width - 1, 1)));
  if (line == progress_shown_) return;
  std::string out = "\r" + line;
  const std::size_t now_cells = utf8_length(line), before = utf8_length(progress_shown_);
  if (before > now_cells) out += std::string(before - now_cells, ' ') + "\r" + line;
  write_err(out);
  progress_shown_ = line;
}

void TerminalConsole::show_question() {
  if (!setup_.progress_line) return;
  // The texts outside the progress rows that are not out yet, and the
  // question on the cursor's row, which waits to be read again.
  std::vector<std::string> texts;
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    if (r >= setup_.progress_first_row && r <= setup_.progress_last_row) continue;
    for (std::string& t : plain_report_lines(screen_, r, r)) {
      const bool shown = std::find(question_shown_.begin(), question_shown_.end(), t) != question_shown_.end();
      if (!shown || r == screen_.cursor_row()) out += t + "\n";
      texts.push_back(std::move(t));
    }
  }
  question_shown_ = texts;
  if (out.empty()) return;
  draw_progress(true);
  write_err(out);
}

bool TerminalConsole::take_signal_flags() {
  bool redraw = false;
  if (take_resized()) redraw = true;
  if (take_resumed()) {
    cursor_shown_ = true;  // the stop put the terminal back to normal
    redraw = true;
  }
  return redraw;
}

void TerminalConsole::query_size() {
  winsize ws{};
  if (ioctl(display_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else {
    rows_ = caps_->default_rows;
    cols_ = caps_->default_cols;
  }
}

void TerminalConsole::draw(bool rate_limited) {
  if (!caps_) return;
  if (take_signal_flags()) drawn_.reset();
  if (drawn_ && screen_.version() == drawn_version_) return;
  const double t = now();
  if (rate_limited && drawn_ && t - last_draw_ < kFrameSeconds) return;

  const bool full = !drawn_;
  if (full) {
    query_size();
    restore_row_ = -1;  // for a terminal of this size
  }
  // A signal leaves the shell prompt on the row below the screen's last
  // text (and below the size notice): nothing scrolls the title away while
  // there are rows left under the text. While the frame goes out, below
  // the text of both the frame before and this one.
  const int below = row_below_text();
  publish_restore_row(std::max(below, restore_row_));
  std::string out;
  if (cursor_shown_) out += caps_->civis;
  out += render_frame(screen_, full ? nullptr : &*drawn_, rows_, cols_, *caps_);
  write_all(display_fd_, out);
  publish_restore_row(below);
  cursor_shown_ = false;
  cursor_row_ = -1;
  drawn_ = screen_;
  drawn_version_ = screen_.version();
  last_draw_ = t;
}

int TerminalConsole::row_below_text() const {
  const Layout layout = layout_for(rows_, cols_);
  int below = 0;
  for (int r = std::min(layout.grid_rows, screen_.rows()) - 1; r >= 0 && below == 0; --r) {
    for (int c = 0; c < std::min(layout.grid_cols, screen_.cols()); ++c) {
      const std::uint8_t g = screen_.at(r, c).glyph;
      if (g != ' ' && g != 0) {
        below = r + 1;
        break;
      }
    }
  }
  if (layout.notice_row >= 0) below = std::max(below, layout.notice_row + 1);
  return below;
}

void TerminalConsole::publish_restore_row(int row) {
  if (row == restore_row_) return;
  restore_row_ = row;
  // Past the last row: there, and one line feed more.
  const std::string move =
      row < rows_ ? cursor_to(*caps_, row, 0) : cursor_to(*caps_, std::max(rows_ - 1, 0), 0) + "\r\n";
  set_restore_text(display_fd_, caps_->rmacs + caps_->sgr0 + caps_->cnorm + move);
}

void TerminalConsole::show_cursor() {
  if (!caps_) return;
  const Layout layout = layout_for(rows_, cols_);
  const int row = std::max(std::min(screen_.cursor_row(), layout.grid_rows - 1), 0);
  const int col = std::max(std::min(screen_.cursor_col(), layout.grid_cols - 1), 0);
  if (cursor_shown_ && row == cursor_row_ && col == cursor_col_) return;
  write_all(display_fd_, cursor_to(*caps_, row, col) + caps_->cnorm);
  cursor_shown_ = true;
  cursor_row_ = row;
  cursor_col_ = col;
}

void TerminalConsole::dump_plain(bool waiting) {
  if (caps_ || display_fd_ < 0) return;
  if (dumped_ && dumped_version_ == screen_.version()) return;
  // The whole screen once, then a log: each stop adds its question and what
  // it changed, the end its report, instead of the screen all over again.
  write_all(display_fd_, dumped_ ? plain_changes(screen_, *dumped_, waiting ? screen_.cursor_row() : -1)
                                 : plain_text(screen_));
  dumped_ = screen_;
  dumped_version_ = screen_.version();
}

bool TerminalConsole::kbhit() {
  refresh();
  return keys_.waiting();
}

int TerminalConsole::getch() {
  for (;;) {
    if (const auto key = keys_.take()) return *key;
    if (keys_.ended()) return kEndOfInput;
    if (!finished_) {
      draw(false);
      show_cursor();
    }
    // Before blocking the user must see the question. A signal ends the wait
    // early: the loop redraws if it asked for that.
    keys_.wait([this] {
      if (finished_) return;
      dump_plain(true);
      show_question();
    });
  }
}

bool TerminalConsole::finish() {
  if (finished_) return true;
  finished_ = true;
  if (caps_) {
    draw(false);
    // The shell prompt goes to column 0 of the cursor's row, or of the next
    // one when the cursor is not at column 0; below the size notice when the
    // screen does not fit.
    const Layout layout = layout_for(rows_, cols_);
    const int row = screen_.cursor_row() + (screen_.cursor_col() != 0 ? 1 : 0);
    std::string out = row < layout.grid_rows ? cursor_to(*caps_, row, 0)
                                             : cursor_to(*caps_, std::max(layout.last_row(), 0), 0) + "\r\n";
    out += caps_->sgr0 + caps_->cnorm;
    write_all(display_fd_, out);
  }
  draw_progress(true);
  raw_.reset();
  remove_signal_handlers();
  dump_plain(false);
  int lost = 0;
  if (report_to_stdout_) lost = write_all(STDOUT_FILENO, plain_report(screen_));
  if (early_lines_to_stderr_) {
    std::string out;
    for (const std::string& line : early_lines_) out += setup_.program + ": " + line + "\n";
    write_err(out);
  }
  if (lost != 0) {
    // The final screen did not reach standard output: say so where a person sees it.
    const std::string notice = tr("Impossibile scrivere lo standard output: ") + motivo_errore(Errore::di_sistema(lost)) + ".\n";
    write_all(tty_ ? tty_->get() : STDERR_FILENO, notice);
  }
  tty_.reset();
  return lost == 0;
}

}  // namespace pelvaro
