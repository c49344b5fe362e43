/*
 * Takes over the whole terminal for a full-screen view and gives it back afterwards. open() checks
 * the terminal, builds enter_ and leave_, then turns on raw mode, the signal handlers and the
 * alternate screen, in that order; finish() undoes it. In between, refresh, kbhit and getch first
 * let follow_signals turn the handlers' flags into a resized screen_ or a dropped drawn_, and draw
 * sends what differs between screen_ and drawn_.
 */
#include "platform/view_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_system.h"
#include "platform/terminal_signals.h"

// Last: term.h defines capability names (lines, newline, tab...) as macros.
#include <term.h>

namespace pelvaro {
namespace {

// The alternate screen's way in and out, when the terminal has one.
std::pair<std::string, std::string> alternate_screen(int fd) {
  int error = 0;
  if (setupterm(nullptr, fd, &error) != 0) return {};
  const auto string_of = [](const char* name) {
    // tigetstr gives null for a string the terminal lacks and (char*)-1 for a name that is no
    // string capability; both become empty. The copy is needed because del_curterm frees the
    // entry.
    const char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? std::string() : std::string(s);
  };
  std::pair<std::string, std::string> result{string_of("smcup"), string_of("rmcup")};
  del_curterm(cur_term);
  return result;
}

}  // namespace

std::unique_ptr<ViewTerminal> ViewTerminal::open(std::string& motivo) {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    motivo = "serve un terminale: standard input e standard output devono essere il terminale";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  std::optional<TerminalCaps> caps;
  if (term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0) caps = terminfo_caps(STDOUT_FILENO);
  if (!caps) {
    motivo = std::string("il terminale (TERM=") + (term != nullptr ? term : "") + ") non sa posizionare il cursore";
    return nullptr;
  }
  std::unique_ptr<ViewTerminal> t(new ViewTerminal());
  t->caps_ = std::move(*caps);
  const auto [enter, leave] = alternate_screen(STDOUT_FILENO);
  t->enter_ = enter + t->caps_.civis;
  // Without an alternate screen the view is cleared away, not left behind.
  t->leave_ = t->caps_.rmacs + t->caps_.sgr0 + (leave.empty() ? t->caps_.clear : leave) + t->caps_.cnorm;
  t->raw_ = std::make_unique<RawMode>(STDIN_FILENO);
  if (!t->raw_->active()) {
    motivo = "il terminale non accetta la lettura dei tasti uno per uno";
    t->finished_ = true;  // nothing was shown: nothing to put back
    return nullptr;
  }
  // The handlers hold leave_ before enter_ goes out, so a signal just after the switch still finds
  // the way back.
  install_signal_handlers(STDOUT_FILENO, t->leave_);
  const auto [rows, cols] = t->terminal_size();
  t->screen_.resize(rows, cols);
  write_all(STDOUT_FILENO, t->enter_);
  return t;
}

ViewTerminal::ViewTerminal() : keys_(STDIN_FILENO, true) {}

ViewTerminal::~ViewTerminal() { finish(); }

double ViewTerminal::now() { return monotonic_seconds(); }

std::pair<int, int> ViewTerminal::terminal_size() const {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return {caps_.default_rows, caps_.default_cols};
}

bool ViewTerminal::follow_signals() {
  if (take_resumed()) {
    // The stop took the terminal out of the alternate screen.
    write_all(STDOUT_FILENO, enter_);
    drawn_.reset();
  }
  if (!take_resized()) return false;
  drawn_.reset();
  const auto [rows, cols] = terminal_size();
  // Back at the old size (80x25 to 100x30 and back between two calls) the caller hears nothing,
  // but the dropped drawn_ still forces a full redraw.
  if (rows == screen_.rows() && cols == screen_.cols()) return false;
  screen_.resize(rows, cols);
  return true;
}

void ViewTerminal::draw() {
  if (finished_) return;
  if (drawn_ && screen_.version() == drawn_version_) return;
  write_all(STDOUT_FILENO, render_frame(screen_, drawn_ ? &*drawn_ : nullptr, caps_));
  drawn_ = screen_;
  drawn_version_ = screen_.version();
}

void ViewTerminal::refresh() {
  // follow_signals reports a change once, so it is kept in new_size_ until getch hands it over.
  if (follow_signals()) new_size_ = true;
  draw();
}

bool ViewTerminal::kbhit() {
  if (follow_signals()) new_size_ = true;
  if (new_size_ || keys_.has_key() || keys_.ended()) return true;
  keys_.poll_now();
  return new_size_ || keys_.has_key() || keys_.ended();
}

// Keys already read come before the end of input, so none is lost. Drawing waits until no key is
// at hand, so typing ahead costs no frames.
int ViewTerminal::getch() {
  for (;;) {
    if (follow_signals()) new_size_ = true;
    if (new_size_) {
      new_size_ = false;
      return kNuovaGrandezza;
    }
    if (const auto key = keys_.take()) return *key;
    if (keys_.ended()) return kEndOfInput;
    draw();
    keys_.wait();
  }
}

void ViewTerminal::early_end_line(std::string_view line) {
  early_end_.append(line);
  early_end_ += '\n';
}

// The handlers stay until leave_ is written and raw_ is gone, so a fatal signal midway still runs
// their restore.
void ViewTerminal::finish() {
  if (finished_) return;
  finished_ = true;
  write_all(STDOUT_FILENO, leave_);
  raw_.reset();
  remove_signal_handlers();
  write_all(STDERR_FILENO, early_end_);
}

}  // namespace pelvaro
