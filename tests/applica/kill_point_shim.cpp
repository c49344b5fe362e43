// Preloaded into pelvaro-applica by the kill-point test. Counts the calls
// that change what is on the disk (writes, syncs, links, renames, unlinks)
// and at call number PELVARO_KILL_AT sends the process SIGKILL, as kill -9
// from outside would; a write is torn first, half of it done. Call number
// PELVARO_FAIL_AT fails instead, with EIO and nothing done. With
// PELVARO_KILL_COUNT set, the number of calls is written to that file at a
// normal exit. Raw system calls only: nothing here may allocate, and the
// sanitizers' own wrappers stay out of the way.

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" long syscall(long numero, ...);  // not from <unistd.h>: it would declare the calls below

namespace {

long g_chiamate = 0;
long g_punto = -1;  // -1: not read yet; 0: never
long g_guasto = 0;

long numero(const char* nome) {
  const char* s = std::getenv(nome);
  return s ? std::strtol(s, nullptr, 10) : 0;
}

long punto() {
  if (g_punto < 0) {
    g_punto = numero("PELVARO_KILL_AT");
    g_guasto = numero("PELVARO_FAIL_AT");
  }
  return g_punto;
}

[[noreturn]] void uccidi() {
  syscall(SYS_kill, syscall(SYS_getpid), 9);
  for (;;) {
  }
}

// True when this call is the one to die at (after a torn part, for writes).
bool qui() { return ++g_chiamate == punto(); }

// True when this call is the one to fail.
bool fallisce() {
  if (g_chiamate != g_guasto) return false;
  errno = EIO;
  return true;
}

__attribute__((destructor)) void conta_chiamate() {
  const char* nome = std::getenv("PELVARO_KILL_COUNT");
  if (nome == nullptr) return;
  char testo[32];
  int n = 0;
  char cifre[32];
  long v = g_chiamate;
  do {
    cifre[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (int i = 0; i < n; ++i) testo[i] = cifre[n - 1 - i];
  const long fd = syscall(SYS_openat, AT_FDCWD, nome, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  syscall(SYS_write, fd, testo, n);
  syscall(SYS_close, fd);
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* dati, size_t n, off_t offset) {
  if (qui()) {
    syscall(SYS_pwrite64, fd, dati, n / 2, offset);
    uccidi();
  }
  if (fallisce()) return -1;
  return syscall(SYS_pwrite64, fd, dati, n, offset);
}

ssize_t pwrite64(int fd, const void* dati, size_t n, off_t offset) { return pwrite(fd, dati, n, offset); }

ssize_t write(int fd, const void* dati, size_t n) {
  if (qui()) {
    syscall(SYS_write, fd, dati, n / 2);
    uccidi();
  }
  if (fallisce()) return -1;
  return syscall(SYS_write, fd, dati, n);
}

int fsync(int fd) {
  if (qui()) uccidi();
  if (fallisce()) return -1;
  return static_cast<int>(syscall(SYS_fsync, fd));
}

int fdatasync(int fd) {
  if (qui()) uccidi();
  if (fallisce()) return -1;
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}

int linkat(int da_dir, const char* da, int a_dir, const char* a, int flag) {
  if (qui()) uccidi();
  if (fallisce()) return -1;
  return static_cast<int>(syscall(SYS_linkat, da_dir, da, a_dir, a, flag));
}

int link(const char* da, const char* a) { return linkat(AT_FDCWD, da, AT_FDCWD, a, 0); }

int renameat2(int da_dir, const char* da, int a_dir, const char* a, unsigned flag) {
  if (qui()) uccidi();
  if (fallisce()) return -1;
  return static_cast<int>(syscall(SYS_renameat2, da_dir, da, a_dir, a, flag));
}

int unlink(const char* nome) {
  if (qui()) uccidi();
  if (fallisce()) return -1;
  return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, nome, 0));
}

}  // extern "C"
