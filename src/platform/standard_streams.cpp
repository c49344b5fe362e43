#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace pelvaro {

void apri_flussi_standard() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    // open() takes the lowest free descriptor, which is this one.
    const int nuovo = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (nuovo >= 0 && nuovo != fd) ::close(nuovo);
  }
}

}  // namespace pelvaro
