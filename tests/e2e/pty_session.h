#pragma once
// Runs a program the way a person would: in a pseudo-terminal of a given
// size, with everything it writes fed into a terminal emulator that tests
// read back cell by cell. Also runs it with no terminal at all, capturing
// what it writes. Every wait has a limit; a child never outlives its test.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

struct VTerm;

namespace pelvaro::e2e {

using Timeout = std::chrono::milliseconds;

// Generous, because a wait returns as soon as what it waits for happens.
inline constexpr Timeout kWaitLimit{10000};

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// How a child ended, or that it had not ended yet when the wait gave up.
struct ExitStatus {
  enum class Kind { Running, Exited, Signaled };
  Kind kind = Kind::Running;
  int value = 0;  // the exit code, or the number of the signal

  static ExitStatus exited(int code) { return {Kind::Exited, code}; }
  static ExitStatus signaled(int signal) { return {Kind::Signaled, signal}; }
  bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ExitStatus& status);

// A cell's colours as ANSI palette indexes (0-15 for the classic colours).
inline constexpr int kDefaultColour = -1;  // no colour was set: the terminal's own
inline constexpr int kDirectColour = -2;   // a 24-bit colour, outside the palette
struct CellColour {
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool operator==(const CellColour&) const = default;
};
std::ostream& operator<<(std::ostream& os, const CellColour& colour);

struct Position {
  int row = 0;
  int col = 0;
  bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Position& pos);

// TERM=xterm-256color, a plain PATH and a UTF-8 locale; sanitizer options of
// the test process are handed on. Nothing else leaks in from the caller.
std::vector<std::string> default_environment();

enum class StdinFrom { Terminal, File, Pipe };

struct SessionOptions {
  std::vector<std::string> argv;  // argv[0] is the path that is executed
  std::string cwd;                // empty: the test's own directory
  std::vector<std::string> env = default_environment();
  int rows = 25;
  int cols = 80;
  StdinFrom stdin_from = StdinFrom::Terminal;
  std::string stdin_file;  // read as stdin with StdinFrom::File
  // Shown on the emulated screen before the program starts, as if an
  // earlier command had left it there.
  std::string preload;
  // The program runs as a shell would run it: in a process group of its own,
  // in the foreground, under a session leader that waits for it and then
  // ends the same way. Only then can Ctrl-Z stop it: the session leader's own
  // group is orphaned, and there the kernel drops the terminal's stop signals.
  bool job_control = false;
};

class PtySession {
 public:
  // Starts the program; throws std::runtime_error when it cannot.
  explicit PtySession(const SessionOptions& options);
  ~PtySession();  // kills and reaps the child if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Bytes typed at the keyboard: "\x1b" Esc, "\x1b[A" Up, "\r" Enter, "\x03" Ctrl-C.
  void send(std::string_view bytes);

  // The window is given a new size: the emulator first, then the kernel,
  // which sends SIGWINCH to the terminal's foreground process group.
  void resize(int rows, int cols);
  // A signal to the program's process group (nothing once it has been reaped).
  void signal(int sig);
  // Output of another program on the same terminal, e.g. while this one is
  // stopped: straight onto the emulated screen, after what was read so far.
  void inject_output(std::string_view bytes);

  // With StdinFrom::Pipe: more input for the program, and its end.
  void write_stdin(std::string_view bytes);
  void close_stdin();

  // Reads the program's output until the text stands at (row, col), or the
  // limit passes, or the program can no longer write to the terminal.
  bool wait_for_text(int row, int col, std::string_view text, Timeout limit = kWaitLimit);
  // The same for any condition on what the session shows.
  bool wait_until(const std::function<bool()>& condition, Timeout limit = kWaitLimit);
  // Keeps reading the program's output for the whole duration.
  void pump_for(Timeout duration);

  // Waits for the child to end, then takes in the last of its output.
  ExitStatus wait_exit(Timeout limit = kWaitLimit);
  bool running();
  // Reads the program's output until the program is stopped by a signal
  // (Ctrl-Z needs job_control), or the limit passes, or it ended.
  bool wait_stopped(Timeout limit = kWaitLimit);
  // The same until the program sleeps waiting for input (in poll, select or
  // read): whatever it was doing before the wait is done.
  bool wait_idle(Timeout limit = kWaitLimit);

  // The screen as UTF-8, one character per cell, blank cells as spaces.
  std::string row_text(int row) const;
  std::string text_at(int row, int col) const;  // from col to the end of the row
  std::string screen_text() const;              // every row, trailing blanks cut
  CellColour colour(int row, int col) const;
  Position cursor() const;

  // Every byte read from the terminal so far, as the program wrote it.
  const std::string& output() const { return output_; }
  // Window titles and icon names the program set, in order.
  const std::vector<std::string>& titles() const { return titles_; }
  bool altscreen_used() const { return altscreen_used_; }

  // The terminal's mode just before the program started, and now (it stays
  // readable after the program ended).
  const termios& original_termios() const { return original_termios_; }
  termios current_termios() const;

  // The child: the program itself, or with job_control its session leader.
  pid_t pid() const { return pid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  struct VTermDeleter {
    void operator()(VTerm* vt) const;
  };
  friend struct TermpropListener;

  void pump(Timeout wait);
  void drain();
  bool reap();
  bool program_stopped() const;
  bool program_idle() const;

  int rows_;
  int cols_;
  std::unique_ptr<VTerm, VTermDeleter> vt_;
  UniqueFd master_;
  UniqueFd stdin_pipe_;
  pid_t pid_ = -1;
  pid_t program_ = -1;  // the program, leader of its own process group
  bool reaped_ = false;
  bool output_ended_ = false;
  ExitStatus status_;
  termios original_termios_{};
  std::vector<std::string> titles_;
  std::string output_;
  bool altscreen_used_ = false;
};

// A run without any terminal: no controlling terminal (so /dev/tty cannot be
// opened), stdout and stderr captured, stdin a file or a pipe.
struct PlainOptions {
  std::vector<std::string> argv;
  std::string cwd;
  std::vector<std::string> env = default_environment();
  std::string stdin_file;   // non-empty: stdin reads this file
  std::string stdin_data;   // otherwise: stdin is a pipe carrying these bytes, then closed
  std::string stdout_file;  // non-empty: stdout is written to this file instead of captured
  Timeout limit = kWaitLimit;
};

struct PlainResult {
  ExitStatus status;
  std::string out;
  std::string err;
  bool timed_out = false;  // the child was killed at the limit
};

PlainResult run_plain(const PlainOptions& options);

using TempDir = pelvaro::test::ScratchDir;

}  // namespace pelvaro::e2e
