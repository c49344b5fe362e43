// Preloaded into pelvaro-applica by the kill-point test. Counts the calls
// that change what is on the disk (writes, syncs, links, renames, unlinks)
// and at call number PELVARO_KILL_AT sends the process SIGKILL, as kill -9
// from outside would; a write is torn first, half of it done. Call number
// PELVARO_FAIL_AT fails instead, with nothing done and the errno
// PELVARO_FAIL_ERRNO (EIO when not set). With
// PELVARO_KILL_COUNT set, the number of calls is written to that file at a
// normal exit. Raw system calls only: nothing here may allocate, and the
// sanitizers' own wrappers stay out of the way.

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" long syscall(long number, ...);  // not from <unistd.h>: it would declare the calls below

namespace {

long g_calls = 0;
bool g_read = false;
long g_kill_at = 0;  // 0: never
long g_fail_at = 0;
int g_fail_errno = EIO;

long setting(const char* name) {
  const char* s = std::getenv(name);
  return s ? std::strtol(s, nullptr, 10) : 0;
}

// Counts this call; true when it is the one to die at.
bool dies_here() {
  if (!g_read) {
    g_kill_at = setting("PELVARO_KILL_AT");
    g_fail_at = setting("PELVARO_FAIL_AT");
    if (const long n = setting("PELVARO_FAIL_ERRNO"); n > 0) g_fail_errno = static_cast<int>(n);
    g_read = true;
  }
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
  if (dies_here()) {
    syscall(SYS_pwrite64, fd, data, n / 2, offset);
    die();
  }
  if (fails_here()) return -1;
  return syscall(SYS_pwrite64, fd, data, n, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t n, off_t offset) { return pwrite(fd, data, n, offset); }

ssize_t write(int fd, const void* data, size_t n) {
  if (dies_here()) {
    syscall(SYS_write, fd, data, n / 2);
    die();
  }
  if (fails_here()) return -1;
  return syscall(SYS_write, fd, data, n);
}

int fsync(int fd) {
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

int unlink(const char* name) {
  if (dies_here()) die();
  if (fails_here()) return -1;
  return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, name, 0));
}

}  // extern "C"
