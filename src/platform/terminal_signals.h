#pragma once
// The one piece of global state: what the signal handlers need to put the
// terminal back on every way out (a fatal signal, Ctrl-Z), the temporary
// file they remove on the way, and the flags by which they ask for a redraw
// (a resize, a resume).

#include <poll.h>
#include <termios.h>

#include <csignal>
#include <string>
#include <string_view>

namespace pelvaro {

// Installs the handlers; `restore` is written to `fd` before the
// terminal mode is put back. One console at a time.
void install_signal_handlers(int fd, std::string_view restore);
void remove_signal_handlers();

// What to write to `fd` before the terminal mode is put back, from now on.
void set_restore_text(int fd, std::string_view restore);

// The raw mode in force, and the mode to put back, for the handlers.
void publish_raw_mode(int fd, const termios& saved, const termios& raw);
void withdraw_raw_mode();

// A temporary file that a terminating signal removes before the program
// ends, from now on (its handler can safely do nothing more), until it is
// withdrawn by the same path; up to kTemporarySlots of them at once. The
// handlers are installed for it when no console did so. False when the path
// is too long to be kept for the handler, or every slot is taken. Call both with TerminatingSignalsHeld
// alive, so that no signal falls between a file's creation (or rename) and
// this, and on the main thread: the others take no signal (ThreadPool),
// so what it holds back waits for it.
inline constexpr int kTemporarySlots = 4;
bool publish_temporary_file(const std::string& path);
void withdraw_temporary_file(const std::string& path);

// While it lives the terminating signals wait; they arrive when it goes.
class TerminatingSignalsHeld {
 public:
  TerminatingSignalsHeld();
  ~TerminatingSignalsHeld();
  TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// True once after a resize, and once after a resume from a stop: either
// asks for the whole screen to be drawn again.
bool take_resized();
bool take_resumed();

// Waits for input on p (a negative timeout: for ever), or until a signal asks
// for a redraw. The flags are looked at with those signals blocked, and the
// wait unblocks them atomically, so one that comes just before still ends it.
int wait_for_input_or_redraw(pollfd& p, int timeout_ms);

}  // namespace pelvaro
