/*
 * Bytes are gathered in memory and go to a descriptor whose file does not have its final name yet;
 * commit() flushes them, syncs the data, gives the name and then syncs the directory. The order
 * matters: a name given before the data is synced could survive a crash with incomplete content
 * behind it. The first write error is kept in error_ and stops further writing until commit()
 * reports it. A step that fails up to the directory sync ends in discard(), which closes the
 * descriptor and unlinks the provisional name, if any.
 */
#include "platform/committed_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pelvaro {
namespace {

constexpr std::size_t kBuffer = 64 * 1024;

// The root is a case of its own: in "/a" the slash is at 0, and substr would give an empty string.
// "d/a" gives "d", and a bare "a" gives ".".
std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Errore sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return Errore::di_sistema(errno);
  }
  return {};
}

// The name is an entry of the directory, not of the file, so syncing the file alone does not make
// the name last.
Errore sync_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errore::di_sistema(errno);
  const Errore e = sync_fd(fd);
  ::close(fd);
  return e;
}

}  // namespace

Errore CommittedFile::open(const std::string& path, Holding holding) {
  discard();
  path_ = path;
  directory_ = directory_of(path);
  error_ = {};
  buffer_.clear();
  buffer_.reserve(kBuffer);
  if (holding == Holding::unnamed_if_possible) {
    fd_ = ::open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return {};
    // Only a file system without unnamed files goes on to a provisional name.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Errore::di_sistema(errno);
  }
  const auto slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // O_EXCL makes a name already in use fail with EEXIST instead of opening that file; the next
  // number is then tried, from 0 up to 100.
  for (unsigned attempt = 0;; ++attempt) {
    provisional_ = directory_ + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    fd_ = ::open(provisional_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ >= 0) return {};
    if (errno != EEXIST || attempt == 100) {
      const Errore e = Errore::di_sistema(errno);
      provisional_.clear();
      return e;
    }
  }
}

void CommittedFile::write(const void* data, std::size_t n) {
  if (fd_ < 0) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kBuffer) flush();
}

// A short write goes on from where it stopped: of 65536 bytes, 40000 taken leave 25536 for the
// next call. A result of 0 counts as EIO, since repeating it might never end. The buffer is
// emptied after an error too, so later writes do not pile up in memory.
void CommittedFile::flush() {
  std::size_t written = 0;
  while (written < buffer_.size() && !error_) {
    const ssize_t r = ::write(fd_, buffer_.data() + written, buffer_.size() - written);
    if (r > 0) {
      written += static_cast<std::size_t>(r);
    } else if (r == 0) {
      error_ = Errore::di_sistema(EIO);
    } else if (errno != EINTR) {
      error_ = Errore::di_sistema(errno);
    }
  }
  buffer_.clear();
}

Errore CommittedFile::give_name() {
  if (!provisional_.empty()) {
    // Atomic and never over an existing file; where the file system cannot
    // say so, a hard link does the same.
    if (::renameat2(AT_FDCWD, provisional_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) {
      // The rename has used up the provisional name; cleared, it gives discard() nothing to
      // unlink.
      provisional_.clear();
      return {};
    }
    if (errno != EINVAL && errno != ENOSYS) return Errore::di_sistema(errno);
    if (::link(provisional_.c_str(), path_.c_str()) != 0) return Errore::di_sistema(errno);
    ::unlink(provisional_.c_str());
    provisional_.clear();
    return {};
  }
  if (::linkat(fd_, "", AT_FDCWD, path_.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT && errno != EPERM) return Errore::di_sistema(errno);
  // Without the privilege AT_EMPTY_PATH asks for, the descriptor's name in /proc.
  const std::string own = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return Errore::di_sistema(errno);
  }
  return {};
}

Errore CommittedFile::commit() {
  if (fd_ < 0) return error_ ? error_ : Errore::di_sistema(EBADF);
  flush();
  Errore e = error_;
  if (!e) e = sync_fd(fd_);
  if (!e) e = give_name();
  if (e) {
    discard();
    return e;
  }
  if ((e = sync_directory(directory_))) {
    // Named but not known to last: the name goes, if it still leads here.
    struct stat ours {}, named {};
    // The descriptor is still open, so the inode number cannot have passed to another file: device
    // and inode together tell whether the name leads to this one.
    if (::fstat(fd_, &ours) == 0 && ::stat(path_.c_str(), &named) == 0 && ours.st_dev == named.st_dev &&
        ours.st_ino == named.st_ino) {
      ::unlink(path_.c_str());
    }
    discard();
    return e;
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 && errno != EINTR) return Errore::di_sistema(errno);
  return {};
}

void CommittedFile::discard() {
  buffer_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!provisional_.empty()) ::unlink(provisional_.c_str());
  provisional_.clear();
}

}  // namespace pelvaro
