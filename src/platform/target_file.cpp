#include "platform/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pelvaro {

TargetFile::~TargetFile() { close(); }

int TargetFile::open(const std::string& percorso, bool scrittura) {
  close();
  FileAperto aperto;
  if (const int e = apri_ordinario(percorso, scrittura, aperto); e != 0) return e;
  fd_ = aperto.fd;
  grandezza_ = aperto.grandezza;
  identita_ = aperto.identita;
  return 0;
}

int TargetFile::write_at(std::uint64_t offset, const std::uint8_t* dati, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::pwrite(fd_, dati, n, static_cast<off_t>(offset));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return EIO;  // no progress and no reason: do not spin
    dati += r;
    n -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
  return 0;
}

int TargetFile::read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::pread(fd_, dest, n, static_cast<off_t>(offset));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return kErrFileAccorciato;
    dest += r;
    n -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
  return 0;
}

int TargetFile::sync() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int TargetFile::close() {
  if (fd_ < 0) return 0;
  const int r = ::close(fd_);
  fd_ = -1;
  // After close the descriptor is gone whatever it says; EINTR is no failure
  // of the data, which sync has already made safe.
  return r != 0 && errno != EINTR ? errno : 0;
}

}  // namespace pelvaro
