/*
 * Gives up the descriptor before closing it, so a second close does nothing.
 */
#include "platform/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace pelvaro {

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  const int r = ::close(std::exchange(fd_, -1));
  return r != 0 ? errno : 0;
}

}  // namespace pelvaro
