// Preloaded into pelvaro-applica by the kill-point test. Counts the calls
// that change what is on the disk (writes, syncs, links, renames, unlinks,
// new directories, truncations)
// and at call number PELVARO_KILL_AT sends the process SIGKILL, as kill -9
// from outside would; a write is torn first, half of it done. Call number
// PELVARO_FAIL_AT fails instead, with nothing done and the errno
// PELVARO_FAIL_ERRNO (EIO when not set). With
// PELVARO_KILL_COUNT set, the number of calls is written to that file at a
// normal exit. With PELVARO_HOLD_ON=KIND:N (KIND write, pwrite, fsync or
// linkat), the process holds before the N-th call of that kind: it opens
// the FIFO PELVARO_HOLD_FIFO for reading and goes on once the test, which
// can open the other end only then, has done what it does there and closed
// it. Raw system calls only: nothing here may allocate, and the
// sanitizers' own wrappers stay out of the way.

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" long syscall(long number, ...);  // not from <unistd.h>: it would declare the calls below

namespace {

enum Kind { kWrite, kPwrite, kFsync, kLinkat, kKinds };

long g_calls = 0;
bool g_read = false;
int g_hold_kind = -1;
long g_hold_at = 0;
long g_kind_calls[kKinds] = {};
long g_kill_at = 0;  // 0: never
long g_fail_at = 0;
int g_fail_errno = EIO;

long setting(const char* name) {
  const char* s = std::getenv(name);
  return s ? std::strtol(s, nullptr, 10) : 0;
}

bool starts(const char* s, const char* prefix) {
  while (*prefix != '\0' && *s == *prefix) {
    ++s;
    ++prefix;
  }
  return *prefix == '\0';
}

void read_settings() {
  if (g_read) return;
  g_kill_at = setting("PELVARO_KILL_AT");
  g_fail_at = setting("PELVARO_FAIL_AT");
  if (const long n = setting("PELVARO_FAIL_ERRNO"); n > 0) g_fail_errno = static_cast<int>(n);
  if (const char* hold = std::getenv("PELVARO_HOLD_ON")) {
    const char* const names[kKinds] = {"write:", "pwrite:", "fsync:", "linkat:"};
    for (int k = 0; k < kKinds; ++k) {
      if (!starts(hold, names[k])) continue;
      g_hold_kind = k;
      const char* n = hold;
      while (*n != ':') ++n;
      g_hold_at = std::strtol(n + 1, nullptr, 10);
    }
  }
  g_read = true;
}

// Before the call of this kind that the hold is set for: waits for the test.
void hold_here(Kind kind) {
  read_settings();
  if (++g_kind_calls[kind] != g_hold_at || kind != g_hold_kind) return;
  const char* fifo = std::getenv("PELVARO_HOLD_FIFO");
  if (fifo == nullptr) return;
  const long fd = syscall(SYS_openat, AT_FDCWD, fifo, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte;
  while (syscall(SYS_read, fd, &byte, 1) > 0) {
  }
  syscall(SYS_close, fd);
}

// Counts this call; true when it is the one to die at.
bool dies_here() {
  read_settings();
  return ++g_calls == g_kill_at;
}

// True when this call, counted already, is the one to fail.
bool fails_here() {
  if (g_calls != g_fail_at) return false;
  errno = g_fail_errno;
  return true;
}

[[noreturn]] void die() {
  syscall(SYS_kill, syscall(SYS_getpid), 9);
  for (;;) {
  }
}

__attribute__((destructor)) void report_calls() {
  const char* name = std::getenv("PELVARO_KILL_COUNT");
  if (name == nullptr) return;
  char digits[32];
  int n = 0;
  for (long v = g_calls; n == 0 || v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  char text[32];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  const long fd = syscall(SYS_openat, AT_FDCWD, name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  syscall(SYS_write, fd, text, n);
  syscall(SYS_close, fd);
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* data, size_t n, off_t offset) {
  hold_here(kPwrite);
  if (dies_here()) {
    syscall(SYS_pwrite64, fd, data, n / 2, offset);
    die();
  }
  if (fails_here()) return -1;
  return syscall(SYS_pwrite64, fd, data, n, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t n, off_t offset) { return pwrite(fd, data, n, offset); }

ssize_t write(int fd, const void* data, size_t n) {
  hold_here(kWrite);
  if (dies_here()) {
    syscall(SYS_write, fd, data, n / 2);
    die();
  }
  if (fails_here()) return -1;
  return syscall(SYS_write, fd, data, n);
}

int fsync(int fd) {
  hold_here(kFsync);
  if (dies_here()) die();
  if (fails_here()) return -1;
  return static_cast<int>(syscall(SYS_fsync, fd));
}

int fdatasync(int fd) {
  if (dies_here()) die();
  if (fails_here()) return -1;
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  hold_here(kLinkat);
  if (dies_here()) die();
  if (fails_here()) return -1;
  return static_cast<int>(syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
}

int link(const char* from, const char* to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (dies_here()) die();
  if (fails_here()) return -1;
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

int unlinkat(int dir, const char* name, int flags) {
  if (dies_here()) die();
  if (fails_here()) return -1;
  return static_cast<int>(syscall(SYS_unlinkat, dir, name, flags));
}

int unlink(const char* name) { return unlinkat(AT_FDCWD, name, 0); }

int mkdirat(int dir, const char* name, unsigned mode) {
  if (dies_here()) die();
  if (fails_here()) return -1;
  return static_cast<int>(syscall(SYS_mkdirat, dir, name, mode));
}

int mkdir(const char* name, unsigned mode) { return mkdirat(AT_FDCWD, name, mode); }

int ftruncate(int fd, long length) {
  if (dies_here()) die();
  if (fails_here()) return -1;
  return static_cast<int>(syscall(SYS_ftruncate, fd, length));
}

}  // extern "C"
