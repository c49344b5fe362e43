/*
 * Moves whole buffers to and from one open descriptor at explicit offsets, so no file position is
 * shared between calls. Transfers, locks and syncs interrupted by a signal are tried again, and
 * other failures come back as an Errore. A successful open has to come before them.
 */
#include "platform/target_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pelvaro {

Errore TargetFile::open(const std::string& path, bool writable, bool block_devices) {
  // A file still held goes first and its close error is dropped; a caller who wants that error
  // calls close itself.
  static_cast<void>(close());
  OpenedFile opened = block_devices ? open_device_or_regular(path, writable, fs_) : open_regular(path, writable, fs_);
  if (opened.errore) return opened.errore;
  fd_ = std::move(opened.fd);
  size_ = opened.size;
  identity_ = opened.identity;
  block_device_ = opened.block_device;
  return Errore{};
}

Errore TargetFile::write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    // One call may take only part: if 60 of 100 bytes go out, the next asks for 40 at offset + 60.
    const ssize_t r = fs_.pwrite(fd_.get(), data, n, static_cast<off_t>(offset));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Errore::di_sistema(errno);
    }
    if (r == 0) return Errore::di_sistema(EIO);  // no progress and no reason: do not spin
    data += r;
    n -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
  return Errore{};
}

Errore TargetFile::read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n) {
  while (n > 0) {
    const ssize_t r = fs_.pread(fd_.get(), dest, n, static_cast<off_t>(offset));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Errore::di_sistema(errno);
    }
    // Zero is the end of the file; bytes read before it stay in dest.
    if (r == 0) return Errore{Causa::accorciato};
    dest += r;
    n -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
  return Errore{};
}

Errore TargetFile::lock(bool exclusive, bool wait) {
  const int how = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  while (::flock(fd_.get(), how) != 0) {
    // With LOCK_NB a conflict is EWOULDBLOCK, returned at once; only an interrupted call goes
    // round again.
    if (errno != EINTR) return Errore::di_sistema(errno);
  }
  return Errore{};
}

Errore TargetFile::sync() {
  while (fs_.fsync(fd_.get()) != 0) {
    if (errno != EINTR) return Errore::di_sistema(errno);
  }
  return Errore{};
}

Errore TargetFile::close() {
  // After close the descriptor is gone whatever it says; EINTR is no failure
  // of the data, which sync has already made safe.
  const int e = fd_.close();
  return e != 0 && e != EINTR ? Errore::di_sistema(e) : Errore{};
}

}  // namespace pelvaro
