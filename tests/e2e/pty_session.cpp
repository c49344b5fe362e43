#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace pelvaro::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Between two looks at the child while nothing else happens.
constexpr Timeout kPollStep{10};
// After the child ended, its output is complete once the terminal reports
// that nobody holds it open; a grandchild holding it gets this long.
constexpr Timeout kDrainLimit{200};

[[noreturn]] void fail(const std::string& what) {
  const int e = errno;
  throw std::runtime_error(what + ": " + std::strerror(e));
}

Timeout left_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Timeout>(deadline - Clock::now());
  return std::max(left, Timeout{0});
}

// NUL-terminated pointer arrays for execve, built before fork: the child may
// only make async-signal-safe calls.
class CStrings {
 public:
  explicit CStrings(const std::vector<std::string>& words) {
    for (const auto& w : words) pointers_.push_back(const_cast<char*>(w.c_str()));
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<char*> pointers_;
};

void write_all_raw(int fd, const char* text) {
  size_t len = std::strlen(text);
  while (len > 0) {
    ssize_t n = write(fd, text, len);
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

// The test process may ignore or block signals (a background job ignores
// SIGINT); the program must start with the defaults a shell would give it.
void reset_signals_in_child() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void exec_in_child(const std::string& cwd, const CStrings& argv, const CStrings& env) {
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
    write_all_raw(2, "chdir failed\n");
    _exit(127);
  }
  execve(argv.get()[0], argv.get(), env.get());
  write_all_raw(2, "exec failed: ");
  write_all_raw(2, argv.get()[0]);
  write_all_raw(2, "\n");
  _exit(127);
}

// Ends this process the way the program ended, so its parent sees the
// program's own status.
[[noreturn]] void end_like(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    kill(getpid(), sig);
    _exit(128 + sig);
  }
  _exit(WEXITSTATUS(wait_status));
}

// The part of a shell that job control needs, run by the session leader:
// the program gets a process group of its own and the terminal's
// foreground, its pid goes to the parent through `report`, and the leader
// waits for it. It closes every descriptor the parent handed down, so that,
// for one, the end of a stdin pipe still reaches the program.
[[noreturn]] void run_as_job(int report, int stdin_fd, const std::string& cwd, const CStrings& argv,
                             const CStrings& env) {
  reset_signals_in_child();
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) _exit(127);
  const pid_t job = fork();
  if (job < 0) _exit(127);
  if (job == 0) {
    close(gate[1]);
    char go;
    while (read(gate[0], &go, 1) < 0 && errno == EINTR) {
    }
    if (stdin_fd >= 0) dup2(stdin_fd, 0);
    exec_in_child(cwd, argv, env);
  }
  // Both before the program starts: it must find itself in the foreground.
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  if (write(report, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) {
    // the parent reads no pid, so it signals nobody
  }
  close_range(3, static_cast<unsigned>(report) - 1, 0);
  close_range(static_cast<unsigned>(report) + 1, ~0U, 0);  // also opens the gate
  close(report);
  int st = 0;
  while (waitpid(job, &st, 0) < 0) {
    if (errno != EINTR) _exit(127);
  }
  end_like(st);
}

std::string proc_file(pid_t pid, const char* name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// R running, S asleep, T stopped...; 0 when the process is gone.
char process_state(pid_t pid) {
  const std::string stat = first_line(proc_file(pid, "stat"));
  const size_t name_end = stat.rfind(')');  // the name itself may hold ')'
  return name_end != std::string::npos && name_end + 2 < stat.size() ? stat[name_end + 2] : '\0';
}

// The calls a program sleeps in while it waits for a key.
constexpr long kInputWaits[] = {
    SYS_read, SYS_ppoll, SYS_pselect6,
#ifdef SYS_poll
    SYS_poll,
#endif
#ifdef SYS_select
    SYS_select,
#endif
};

ExitStatus decode(int wait_status) {
  if (WIFSIGNALED(wait_status)) return ExitStatus::signaled(WTERMSIG(wait_status));
  return ExitStatus::exited(WEXITSTATUS(wait_status));
}

// Ends a child that overran its limit, with whatever it started.
ExitStatus kill_and_reap(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return decode(st);
}

std::pair<UniqueFd, UniqueFd> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

UniqueFd open_or_fail(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) fail("open " + path);
  return UniqueFd(fd);
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// write() that cannot raise SIGPIPE in the test process when the reader is
// gone: the signal is held back, and swallowed if this write caused it.
ssize_t write_quietly(int fd, const char* data, size_t len) {
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n = write(fd, data, len);
  const int saved = errno;
  if (n < 0 && saved == EPIPE && !already_pending) {
    timespec zero{};
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = saved;
  return n;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write_quietly(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(kPollStep.count()));
      continue;
    }
    if (n <= 0) return;  // the reader is gone; the test sees the consequences
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int palette_index(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return kDirectColour;
}

// Answers the program's terminal queries (cursor position, device
// attributes) as a real terminal would.
void forward_reply(const char* bytes, size_t len, void* master) {
  write_all(static_cast<const UniqueFd*>(master)->get(), std::string_view(bytes, len));
}

}  // namespace

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

std::ostream& operator<<(std::ostream& os, const ExitStatus& status) {
  switch (status.kind) {
    case ExitStatus::Kind::Running:
      return os << "still running";
    case ExitStatus::Kind::Exited:
      return os << "exit status " << status.value;
    case ExitStatus::Kind::Signaled:
      return os << "killed by signal " << status.value << " (" << strsignal(status.value) << ")";
  }
  return os;
}

std::ostream& operator<<(std::ostream& os, const CellColour& colour) {
  return os << "{fg " << colour.fg << ", bg " << colour.bg << "}";
}

std::ostream& operator<<(std::ostream& os, const Position& pos) {
  return os << "(row " << pos.row << ", col " << pos.col << ")";
}

std::vector<std::string> default_environment() {
  std::vector<std::string> env = {"TERM=xterm-256color", "PATH=/usr/local/bin:/usr/bin:/bin",
                                  "LANG=C.UTF-8"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// Bridges libvterm's C callback to the session that owns the emulator.
struct TermpropListener {
  static int on_termprop(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_TITLE:
      case VTERM_PROP_ICONNAME:
        session->titles_.emplace_back(value->string ? value->string : "");
        break;
      case VTERM_PROP_ALTSCREEN:
        if (value->boolean) session->altscreen_used_ = true;
        break;
      default:
        break;
    }
    return 1;
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, &TermpropListener::on_termprop, nullptr, nullptr, nullptr, nullptr};
}  // namespace

void PtySession::VTermDeleter::operator()(VTerm* vt) const { vterm_free(vt); }

PtySession::PtySession(const SessionOptions& options) : rows_(options.rows), cols_(options.cols) {
  if (options.argv.empty()) throw std::runtime_error("PtySession: empty argv");

  vt_.reset(vterm_new(rows_, cols_));
  vterm_set_utf8(vt_.get(), 1);
  VTermScreen* screen = vterm_obtain_screen(vt_.get());
  // With the alternate screen enabled, a program that switches to it and
  // back leaves nothing behind, exactly as on a real terminal.
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_set_callbacks(screen, &kScreenCallbacks, this);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt_.get(), options.preload.data(), options.preload.size());

  UniqueFd stdin_for_child;
  if (options.stdin_from == StdinFrom::File) {
    stdin_for_child = open_or_fail(options.stdin_file, O_RDONLY);
  } else if (options.stdin_from == StdinFrom::Pipe) {
    auto [read_end, write_end] = make_pipe();
    stdin_for_child = std::move(read_end);
    stdin_pipe_ = std::move(write_end);
  }
  // The child waits at this gate until the parent has noted the terminal's
  // original mode, so the program cannot change it first.
  auto [gate_in, gate_out] = make_pipe();
  UniqueFd report_in, report_out;
  if (options.job_control) std::tie(report_in, report_out) = make_pipe();

  const CStrings argv(options.argv);
  const CStrings env(options.env);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);

  int master = -1;
  pid_ = forkpty(&master, nullptr, nullptr, &size);
  if (pid_ < 0) fail("forkpty");
  if (pid_ == 0) {
    close(gate_out.get());
    char go;
    while (read(gate_in.get(), &go, 1) < 0 && errno == EINTR) {
    }
    if (options.job_control) {
      run_as_job(report_out.get(), stdin_for_child.get(), options.cwd, argv, env);
    }
    reset_signals_in_child();
    if (stdin_for_child) dup2(stdin_for_child.get(), 0);
    exec_in_child(options.cwd, argv, env);
  }
  program_ = pid_;
  report_out.reset();
  master_.reset(master);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  set_nonblocking(master);
  vterm_output_set_callback(vt_.get(), &forward_reply, &master_);

  if (tcgetattr(master, &original_termios_) != 0) {
    const int e = errno;
    kill_and_reap(pid_);
    errno = e;
    fail("tcgetattr");
  }
  gate_in.reset();
  write_all(gate_out.get(), "g");

  if (options.job_control) {
    // Until the pid arrives, signals go to the session leader's group.
    pollfd p{report_in.get(), POLLIN, 0};
    pid_t job = -1;
    if (poll(&p, 1, static_cast<int>(kWaitLimit.count())) > 0 &&
        read(report_in.get(), &job, sizeof job) == static_cast<ssize_t>(sizeof job) && job > 0) {
      program_ = job;
    }
  }
}

PtySession::~PtySession() {
  if (reaped_) return;
  if (program_ != pid_) kill(-program_, SIGKILL);
  kill_and_reap(pid_);
}

void PtySession::send(std::string_view bytes) { write_all(master_.get(), bytes); }

void PtySession::resize(int rows, int cols) {
  if (rows < 1 || cols < 1) throw std::invalid_argument("PtySession::resize: no cells");
  pump(Timeout{0});  // what was written for the old size lands on the old size
  vterm_set_size(vt_.get(), rows, cols);
  rows_ = rows;
  cols_ = cols;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_.get(), TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

void PtySession::signal(int sig) {
  if (!reap()) kill(-program_, sig);
}

void PtySession::inject_output(std::string_view bytes) {
  pump(Timeout{0});
  vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

void PtySession::write_stdin(std::string_view bytes) {
  if (!stdin_pipe_) throw std::logic_error("PtySession: stdin is not a pipe");
  write_all(stdin_pipe_.get(), bytes);
}

void PtySession::close_stdin() { stdin_pipe_.reset(); }

void PtySession::pump(Timeout wait) {
  if (output_ended_) {
    std::this_thread::sleep_for(wait);
    return;
  }
  pollfd p{master_.get(), POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master_.get(), buffer, sizeof buffer);
    if (n > 0) {
      vterm_input_write(vt_.get(), buffer, static_cast<size_t>(n));
      output_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // EIO: every copy of the terminal's other end is closed.
    output_ended_ = true;
    return;
  }
}

void PtySession::drain() {
  const auto deadline = Clock::now() + kDrainLimit;
  while (!output_ended_ && Clock::now() < deadline) {
    pump(kPollStep);
  }
}

bool PtySession::reap() {
  if (reaped_) return true;
  int st = 0;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r != pid_) return false;
  reaped_ = true;
  status_ = decode(st);
  return true;
}

bool PtySession::wait_until(const std::function<bool()>& condition, Timeout limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (output_ended_ || Clock::now() >= deadline) return false;
    pump(std::min(left_until(deadline), kPollStep));
  }
}

bool PtySession::wait_for_text(int row, int col, std::string_view text, Timeout limit) {
  return wait_until([&] { return text_at(row, col).starts_with(text); }, limit);
}

void PtySession::pump_for(Timeout duration) {
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) pump(std::min(left_until(deadline), kPollStep));
}

ExitStatus PtySession::wait_exit(Timeout limit) {
  const auto deadline = Clock::now() + limit;
  while (!reap()) {
    if (Clock::now() >= deadline) return ExitStatus{};
    pump(std::min(left_until(deadline), kPollStep));
  }
  drain();
  return status_;
}

bool PtySession::running() {
  pump(Timeout{0});
  return !reap();
}

// Read from /proc rather than through waitpid: with job_control the
// program is not this process's child, and a stop ends there the moment
// SIGCONT is sent, with no notice left behind to consume.
bool PtySession::program_stopped() const { return process_state(program_) == 'T'; }

bool PtySession::program_idle() const {
  if (process_state(program_) != 'S') return false;  // not asleep, or in uninterruptible I/O
  // The number of the call the program sleeps in.
  const std::string call = first_line(proc_file(program_, "syscall"));
  char* end = nullptr;
  const long number = std::strtol(call.c_str(), &end, 10);
  if (end == call.c_str()) return false;
  return std::find(std::begin(kInputWaits), std::end(kInputWaits), number) != std::end(kInputWaits);
}

bool PtySession::wait_stopped(Timeout limit) {
  return wait_until([&] { return !reap() && program_stopped(); }, limit);
}

bool PtySession::wait_idle(Timeout limit) {
  return wait_until([&] { return !reap() && program_idle(); }, limit);
}

std::string PtySession::text_at(int row, int col) const {
  std::string out;
  if (row < 0 || row >= rows_ || col < 0) return out;
  VTermScreen* screen = vterm_obtain_screen(vt_.get());
  for (int c = col; c < cols_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row, c}, &cell);
    if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide glyph
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      append_utf8(out, cell.chars[i]);
    }
  }
  return out;
}

std::string PtySession::row_text(int row) const { return text_at(row, 0); }

std::string PtySession::screen_text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    std::string line = row_text(r);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

CellColour PtySession::colour(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vterm_obtain_screen(vt_.get()), VTermPos{row, col}, &cell);
  return {palette_index(cell.fg, true), palette_index(cell.bg, false)};
}

Position PtySession::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return {pos.row, pos.col};
}

termios PtySession::current_termios() const {
  // On Linux the master side reports the slave's mode, even after every
  // slave descriptor has been closed.
  termios mode{};
  if (tcgetattr(master_.get(), &mode) != 0) fail("tcgetattr");
  return mode;
}

PlainResult run_plain(const PlainOptions& options) {
  if (options.argv.empty()) throw std::runtime_error("run_plain: empty argv");

  UniqueFd child_in, feed;
  if (!options.stdin_file.empty()) {
    child_in = open_or_fail(options.stdin_file, O_RDONLY);
  } else {
    auto [read_end, write_end] = make_pipe();
    child_in = std::move(read_end);
    feed = std::move(write_end);
  }
  UniqueFd child_out, out_pipe;
  if (!options.stdout_file.empty()) {
    child_out = open_or_fail(options.stdout_file, O_WRONLY | O_CREAT | O_TRUNC);
  } else {
    auto [read_end, write_end] = make_pipe();
    out_pipe = std::move(read_end);
    child_out = std::move(write_end);
  }
  auto [err_pipe, child_err] = make_pipe();

  const CStrings argv(options.argv);
  const CStrings env(options.env);
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    reset_signals_in_child();
    dup2(child_in.get(), 0);
    dup2(child_out.get(), 1);
    dup2(child_err.get(), 2);
    exec_in_child(options.cwd, argv, env);
  }
  child_in.reset();
  child_out.reset();
  child_err.reset();

  PlainResult result;
  const auto deadline = Clock::now() + options.limit;
  std::string_view to_feed = options.stdin_data;
  if (feed) {
    set_nonblocking(feed.get());
    if (to_feed.empty()) feed.reset();
  }
  // Everything at once, so the child never blocks on a full pipe.
  while ((out_pipe || err_pipe || feed) && Clock::now() < deadline) {
    std::vector<pollfd> fds;
    if (out_pipe) fds.push_back({out_pipe.get(), POLLIN, 0});
    if (err_pipe) fds.push_back({err_pipe.get(), POLLIN, 0});
    if (feed) fds.push_back({feed.get(), POLLOUT, 0});
    int ready = poll(fds.data(), fds.size(), static_cast<int>(left_until(deadline).count()));
    if (ready < 0 && errno != EINTR) fail("poll");
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (feed && p.fd == feed.get()) {
        ssize_t n = write_quietly(feed.get(), to_feed.data(), to_feed.size());
        if (n > 0) to_feed.remove_prefix(static_cast<size_t>(n));
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || to_feed.empty()) feed.reset();
        continue;
      }
      UniqueFd& source = (out_pipe && p.fd == out_pipe.get()) ? out_pipe : err_pipe;
      std::string& sink = (&source == &out_pipe) ? result.out : result.err;
      char buffer[4096];
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        source.reset();
      }
    }
  }
  for (;;) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      result.status = decode(st);
      return result;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::min(left_until(deadline), kPollStep));
  }
  result.timed_out = true;
  result.status = kill_and_reap(pid);
  return result;
}

}  // namespace pelvaro::e2e
