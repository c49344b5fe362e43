/*
 * Checks descriptors 0 to 2 by system calls and keeps no state, so each answer reflects the moment
 * of the call.
 */
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

void open_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    // open() takes the lowest free descriptor, which is this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // If opening for 0 failed, the try for 1 could return 0: it is closed, not left write-only as
    // standard input.
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

bool standard_output_closed() { return ::fcntl(1, F_GETFD) == -1; }

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool standard_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

bool standard_output_is_file(const std::string& path) {
  struct stat uscita {}, nome {};
  if (::fstat(STDOUT_FILENO, &uscita) != 0 || !S_ISREG(uscita.st_mode)) return false;
  // stat follows symbolic links, and device plus inode also match hard links.
  return ::stat(path.c_str(), &nome) == 0 && nome.st_dev == uscita.st_dev && nome.st_ino == uscita.st_ino;
}

}  // namespace pelvaro
