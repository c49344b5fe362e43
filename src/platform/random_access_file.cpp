/*
 * Opens a file through the given file system and serves reads bounded by the size noted at
 * opening. Failures come back as values, in an Errore or beside the count of a ReadResult.
 */
#include "platform/random_access_file.h"

#include <cerrno>
#include <utility>

#include "platform/files.h"

namespace pelvaro {

Errore RandomAccessFile::open(const std::string& path, bool block_devices) {
  close();
  OpenedFile opened = block_devices ? open_device_or_regular(path, false, *fs_) : open_regular(path, false, *fs_);
  if (opened.errore) return opened.errore;
  fd_ = std::move(opened.fd);
  size_ = opened.size;
  return {};
}

ReadResult RandomAccessFile::read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n) const {
  ReadResult result;
  if (offset >= size_) return result;
  // The subtraction cannot wrap, as offset is below size_ here: with size 100, offset 90 and n 20,
  // n becomes 10.
  if (n > size_ - offset) n = static_cast<std::size_t>(size_ - offset);
  while (result.count < n) {
    const ssize_t r = fs_->pread(fd_.get(), dest + result.count, n - result.count,
                                 static_cast<off_t>(offset + result.count));
    if (r > 0) {
      result.count += static_cast<std::size_t>(r);
    } else if (r == 0) {
      // Bytes read before this point stay in count, beside the error.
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
  fd_.reset();
  size_ = 0;
}

}  // namespace pelvaro
