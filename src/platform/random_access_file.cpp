#include "platform/random_access_file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.h"

namespace pelvaro {

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept { *this = std::move(other); }

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

Errore RandomAccessFile::open(const std::string& path) {
  close();
  FileAperto aperto;
  if (const int e = apri_ordinario(path, false, aperto); e != 0) {
    return e == kErrNonOrdinario ? Errore{Causa::non_ordinario, 0} : Errore::di_sistema(e);
  }
  fd_ = aperto.fd;
  size_ = aperto.grandezza;
  return {};
}

ReadResult RandomAccessFile::read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n) const {
  ReadResult result;
  if (offset >= size_) return result;
  if (n > size_ - offset) n = static_cast<std::size_t>(size_ - offset);
  while (result.count < n) {
    const ssize_t r = ::pread(fd_, dest + result.count, n - result.count,
                              static_cast<off_t>(offset + result.count));
    if (r > 0) {
      result.count += static_cast<std::size_t>(r);
    } else if (r == 0) {
      result.error = Errore{Causa::accorciato, 0};
      return result;
    } else if (errno != EINTR) {
      result.error = Errore::di_sistema(errno);
      return result;
    }
  }
  return result;
}

void RandomAccessFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace pelvaro
