#include "platform/terminal_signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <limits.h>
#include <time.h>
#include <unistd.h>

namespace pelvaro {
namespace {

// Whatever ends the program by default and can be caught (an abort
// included): each of them must put the terminal back and remove a
// half-written temporary file.
constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT};
constexpr int kHandled[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                            SIGUSR2, SIGABRT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kHandledCount = sizeof kHandled / sizeof kHandled[0];

// What the signal handlers need to put the terminal back: the one piece of
// global state, written only with the handled signals blocked.
struct SignalState {
  int keyboard_fd = -1;
  termios saved{};
  termios raw{};
  volatile std::sig_atomic_t raw_active = 0;
  int display_fd = -1;
  char restore[256] = {};
  volatile std::sig_atomic_t restore_length = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
  // Several files may be half-written at once (a tree's list and the code
  // of its pair): each in a slot of its own.
  char temporary[kTemporarySlots][PATH_MAX] = {};
  volatile std::sig_atomic_t temporary_set[kTemporarySlots] = {};
  bool installed[kHandledCount] = {};
  struct sigaction previous[kHandledCount] = {};
};
SignalState g_signals;

// Blocks the handled signals for as long as it lives.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kHandled) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

void restore_from_signal() {
  if (g_signals.display_fd >= 0 && g_signals.restore_length > 0) {
    if (write(g_signals.display_fd, g_signals.restore, g_signals.restore_length) < 0) {
      // nothing more can be done from here
    }
  }
  if (g_signals.raw_active) tcsetattr(g_signals.keyboard_fd, TCSANOW, &g_signals.saved);
}

void set_default(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

void on_terminate(int sig) {
  restore_from_signal();
  for (int k = 0; k < kTemporarySlots; ++k) {
    if (g_signals.temporary_set[k]) unlink(g_signals.temporary[k]);
  }
  set_default(sig);
  raise(sig);  // delivered, now fatal, as soon as this handler returns
}

void return_to_raw_mode() {
  if (g_signals.raw_active) tcsetattr(g_signals.keyboard_fd, TCSANOW, &g_signals.raw);
  g_signals.continued = 1;
}

void on_stop(int) {
  const int saved_errno = errno;
  restore_from_signal();
  struct sigaction ours {};
  sigaction(SIGTSTP, nullptr, &ours);
  set_default(SIGTSTP);
  raise(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigset_t old;
  pthread_sigmask(SIG_UNBLOCK, &set, &old);  // stops here until continued
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  return_to_raw_mode();  // also when the stop was refused (an orphaned process group)
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  return_to_raw_mode();
  errno = saved_errno;
}

void on_resize(int) { g_signals.resized = 1; }

// Waits for input, or for a signal that asks for a redraw. The flags are
// looked at with those signals blocked and the wait unblocks them
// atomically, so one that arrives just before the wait still ends it.
int wait_for_input(pollfd& p, int timeout_ms) {
  sigset_t redraw;
  sigemptyset(&redraw);
  for (int sig : {SIGWINCH, SIGCONT, SIGTSTP}) sigaddset(&redraw, sig);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &redraw, &old);
  int ready = -1;
  errno = EINTR;
  if (!g_signals.resized && !g_signals.continued) {
    timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1'000'000L};
    ready = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &old);
  }
  const int saved_errno = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved_errno;
  return ready;
}

bool is_terminating(int sig) {
  return std::find(std::begin(kTerminating), std::end(kTerminating), sig) != std::end(kTerminating);
}

// Installs what is not installed yet; with only_terminating, just the
// handlers that end the program.
void install_handlers(bool only_terminating) {
  for (int i = 0; i < kHandledCount; ++i) {
    const int sig = kHandled[i];
    if (g_signals.installed[i] || (only_terminating && !is_terminating(sig))) continue;
    struct sigaction action {};
    action.sa_handler = is_terminating(sig) ? on_terminate
                        : sig == SIGTSTP    ? on_stop
                        : sig == SIGCONT    ? on_continue
                                            : on_resize;
    sigemptyset(&action.sa_mask);
    for (int other : kHandled) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(sig, nullptr, &g_signals.previous[i]);
    // A signal the caller chose to ignore stays ignored.
    const bool ignored = g_signals.previous[i].sa_handler == SIG_IGN;
    if (ignored && (is_terminating(sig) || sig == SIGTSTP)) continue;
    g_signals.installed[i] = sigaction(sig, &action, nullptr) == 0;
  }
}

void uninstall_handlers() {
  for (int i = 0; i < kHandledCount; ++i) {
    if (g_signals.installed[i]) sigaction(kHandled[i], &g_signals.previous[i], nullptr);
    g_signals.installed[i] = false;
  }
}

void publish_restore(int fd, std::string_view restore) {
  SignalBlock block;
  const std::size_t n = std::min(restore.size(), sizeof g_signals.restore);
  std::memcpy(g_signals.restore, restore.data(), n);
  g_signals.restore_length = static_cast<std::sig_atomic_t>(n);
  g_signals.display_fd = fd;
}

}  // namespace

void install_signal_handlers(int fd, std::string_view restore) {
  g_signals.resized = 0;
  g_signals.continued = 0;
  if (fd >= 0) publish_restore(fd, restore);
  install_handlers(false);
}

void remove_signal_handlers() {
  uninstall_handlers();
  SignalBlock block;
  g_signals.display_fd = -1;
  g_signals.restore_length = 0;
}

void publish_raw_mode(int fd, const termios& saved, const termios& raw) {
  SignalBlock block;
  g_signals.keyboard_fd = fd;
  g_signals.saved = saved;
  g_signals.raw = raw;
  g_signals.raw_active = 1;
}

void withdraw_raw_mode() {
  SignalBlock block;
  g_signals.raw_active = 0;
}

bool publish_temporary_file(const std::string& path) {
  if (path.size() >= sizeof g_signals.temporary[0]) return false;
  install_handlers(true);
  int free_slot = -1;
  for (int k = 0; k < kTemporarySlots; ++k) {
    if (g_signals.temporary_set[k] && path == g_signals.temporary[k]) return true;
    if (!g_signals.temporary_set[k] && free_slot < 0) free_slot = k;
  }
  if (free_slot < 0) return false;
  std::memcpy(g_signals.temporary[free_slot], path.c_str(), path.size() + 1);
  g_signals.temporary_set[free_slot] = 1;
  return true;
}

void withdraw_temporary_file(const std::string& path) {
  for (int k = 0; k < kTemporarySlots; ++k) {
    if (g_signals.temporary_set[k] && path == g_signals.temporary[k]) g_signals.temporary_set[k] = 0;
  }
}

TerminatingSignalsHeld::TerminatingSignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kTerminating) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

TerminatingSignalsHeld::~TerminatingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

bool take_resized() {
  if (!g_signals.resized) return false;
  g_signals.resized = 0;
  return true;
}

bool take_resumed() {
  if (!g_signals.continued) return false;
  g_signals.continued = 0;
  return true;
}

void set_restore_text(int fd, std::string_view restore) { publish_restore(fd, restore); }

int wait_for_input_or_redraw(pollfd& p, int timeout_ms) { return wait_for_input(p, timeout_ms); }

}  // namespace pelvaro
