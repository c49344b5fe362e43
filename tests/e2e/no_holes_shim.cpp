// Preloaded into a program by the end-to-end tests that need a long read:
// the file system answers as one without holes (SEEK_DATA and SEEK_HOLE
// unsupported), so a sparse file of gigabytes is read byte by byte, zeros
// and all. Raw system calls only, as the kill-point shim.

#include <sys/syscall.h>
#include <sys/types.h>

#include <cerrno>

extern "C" long syscall(long number, ...);  // not from <unistd.h>: it would declare lseek

namespace {

off_t seek(int fd, off_t offset, int whence) {
  if (whence == 3 || whence == 4) {  // SEEK_DATA, SEEK_HOLE
    errno = EINVAL;
    return -1;
  }
  return static_cast<off_t>(syscall(SYS_lseek, fd, offset, whence));
}

}  // namespace

extern "C" {
off_t lseek(int fd, off_t offset, int whence) { return seek(fd, offset, whence); }
off_t lseek64(int fd, off_t offset, int whence) { return seek(fd, offset, whence); }
}
