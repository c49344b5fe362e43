#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/terminal_signals.h"

namespace pelvaro {
namespace {

constexpr std::size_t kWriteBuffer = 64 * 1024;
constexpr int kAttempts = 100;
constexpr std::uint64_t kWritebackStep = 8 << 20;

// What goes before a name beside `path`: its directory with the slash.
std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// The directory that holds `path`, as a name of its own.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Errore sync_descriptor(FileSystem& fs, int fd) {
  while (fs.fsync(fd) != 0) {
    if (errno != EINTR) return Errore::di_sistema(errno);
  }
  return {};
}

Errore sync_directory(FileSystem& fs, const std::string& directory) {
  const FileDescriptor fd(fs.open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Errore::di_sistema(errno);
  return sync_descriptor(fs, fd.get());
}


}  // namespace

std::string AtomicFile::new_name(const std::string& dir) {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (!random_) random_.emplace(std::random_device{}());
  suffix_.clear();
  std::uniform_int_distribution<int> digit(0, static_cast<int>(sizeof kDigits) - 2);
  for (int i = 0; i < 6; ++i) suffix_ += kDigits[digit(*random_)];
  return dir + kTemporaryPrefix + suffix_;
}

Errore AtomicFile::open(const std::string& path, std::optional<unsigned> permissions, bool straight_when_small,
                        FileDescriptor emptied) {
  discard();
  spent_.reset();
  emptied_ = std::move(emptied);
  path_ = path;
  permissions_ = permissions;
  straight_ = straight_when_small;
  new_ = false;
  error_ = {};
  buffer_.reserve(kWriteBuffer);
  open_ = true;
  if (straight_) return {};
  if (const Errore e = create_temporary()) {
    discard();
    return e;
  }
  return {};
}

void AtomicFile::open_discarding() {
  discard();
  spent_.reset();
  error_ = {};
  open_ = true;
  sink_ = true;
}

Errore AtomicFile::open_new(const std::string& path, Holding holding) {
  discard();
  spent_.reset();
  path_ = path;
  permissions_.reset();
  straight_ = false;
  new_ = true;
  error_ = {};
  buffer_.reserve(kWriteBuffer);
  open_ = true;
  if (holding == Holding::unnamed_if_possible) {
    FileDescriptor fd(fs_->open(folder_of(path_), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.valid()) {
      fd_ = std::move(fd);
      written_ = 0;
      started_ = 0;
      return {};
    }
    // Only a file system without unnamed files goes on to a temporary name.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      const Errore e = Errore::di_sistema(errno);
      discard();
      return e;
    }
  }
  if (const Errore e = create_temporary()) {
    discard();
    return e;
  }
  return {};
}

Errore AtomicFile::create_temporary() {
  const std::string dir = directory_of(path_);
  // The name of the last file is free again once it was renamed away, and
  // trying it first costs no look at the random generator.
  std::string name = suffix_.empty() ? new_name(dir) : dir + kTemporaryPrefix + suffix_;
  for (int attempt = 0;; ++attempt) {
    // No signal may fall between the file's creation and its publication.
    TerminatingSignalsHeld held;
    FileDescriptor fd(fs_->open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.valid()) {
      if (!publish_temporary_file(name)) {
        fs_->unlink(name);
        return Errore::di_sistema(ENAMETOOLONG);
      }
      fd_ = std::move(fd);
      temporary_ = std::move(name);
      written_ = 0;
      started_ = 0;
      break;
    }
    if (errno != EEXIST || attempt == kAttempts) return Errore::di_sistema(errno);
    name = new_name(dir);
  }
  if (permissions_ && fs_->fchmod(fd_.get(), *permissions_) != 0) return Errore::di_sistema(errno);
  return {};
}

Errore AtomicFile::set_permissions(unsigned permissions) {
  permissions_ = permissions;
  if (fd_.valid() && fs_->fchmod(fd_.get(), permissions) != 0) return Errore::di_sistema(errno);
  return {};
}

void AtomicFile::write(const void* data, std::size_t n) {
  if (!open_ || error_ || sink_) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() < kWriteBuffer) return;
  if (ready_) withdraw_ready();
  if (!fd_.valid()) error_ = create_temporary();
  flush();
}

Errore AtomicFile::prepare_for(std::size_t more) {
  if (sink_) return {};
  if (!open_ || error_ || (fd_.valid() && !ready_) || more < kWriteBuffer - buffer_.size()) return error_;
  if (ready_) withdraw_ready();  // as the write that fills the buffer would
  error_ = create_temporary();
  return error_;
}

void AtomicFile::flush() {
  if (!error_) {
    if (const int e = write_all(*fs_, fd_.get(), buffer_.data(), buffer_.size())) error_ = Errore::di_sistema(e);
    written_ += buffer_.size();
    // The disk starts on what is written while the comparison goes on, so
    // that the sync at the commit has little left to wait for.
    if (written_ - started_ >= kWritebackStep) {
      ::sync_file_range(fd_.get(), static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                        SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
  }
  buffer_.clear();
}

// A small content written into an unnamed file and linked to the name
// only once complete: the name holds nothing, or all of it, whatever kills
// the run meanwhile. EEXIST when the name is taken, or when the file
// system has no unnamed files (the temporary name does the same there).
Errore AtomicFile::write_straight() {
  FileDescriptor fd(fs_->open(folder_of(path_), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return Errore::di_sistema(EEXIST);
    return Errore::di_sistema(errno);
  }
  if (const int e = write_all(*fs_, fd.get(), buffer_.data(), buffer_.size())) return Errore::di_sistema(e);
  if (permissions_ && fs_->fchmod(fd.get(), *permissions_) != 0) return Errore::di_sistema(errno);
  if (const Errore e = link_unnamed(fd.get())) return e;
  if (const int c = fd.close(); c != 0 && c != EINTR) {
    fs_->unlink(path_);
    return Errore::di_sistema(c);
  }
  return {};
}

// One write into the empty file the name leads to, checked before it was
// emptied: it holds nothing, or all of it.
Errore AtomicFile::write_into_emptied() {
  ssize_t r = -1;
  do {
    r = fs_->pwrite(emptied_.get(), buffer_.data(), buffer_.size(), 0);
  } while (r < 0 && errno == EINTR);
  int e = r < 0 ? errno : 0;
  if (r >= 0 && static_cast<std::size_t>(r) != buffer_.size()) {
    // Part of it went in: emptied again first, then the rest is tried only
    // to learn why.
    static_cast<void>(fs_->ftruncate(emptied_.get(), 0));
    const std::size_t dopo = static_cast<std::size_t>(r);
    e = write_all(*fs_, emptied_.get(), buffer_.data() + dopo, buffer_.size() - dopo);
    static_cast<void>(fs_->ftruncate(emptied_.get(), 0));
    if (e == 0) e = EIO;
  }
  if (const int c = emptied_.close(); e == 0 && c != 0 && c != EINTR) e = c;
  return e != 0 ? Errore::di_sistema(e) : Errore{};
}

Errore AtomicFile::commit(bool sync) {
  if (!open_) return error_ ? error_ : Errore::di_sistema(EBADF);
  if (sink_) {
    discard();
    return {};
  }
  if (ready_) {
    if (!error_ && buffer_ == ready_content_) {
      withdraw_temporary_file(path_);
      ready_ = false;
      spent_ = std::move(fd_);
      discard();
      return {};
    }
    withdraw_ready();
  }
  if (new_) return commit_new(sync);
  if (!error_ && !fd_.valid() && buffer_.size() <= kStraightLimit && emptied_.valid()) {
    const Errore e = write_into_emptied();
    discard();
    error_ = e;
    return e;
  }
  if (!error_ && !fd_.valid() && buffer_.size() <= kStraightLimit) {
    const Errore e = write_straight();
    if (e != Errore::di_sistema(EEXIST)) {
      discard();
      error_ = e;
      return e;
    }
  }
  if (!error_ && !fd_.valid()) error_ = create_temporary();
  if (fd_.valid()) flush();
  if (!error_ && sync) error_ = sync_descriptor(*fs_, fd_.get());
  if (const int e = fd_.close(); e != 0 && e != EINTR && !error_) error_ = Errore::di_sistema(e);
  if (!error_) {
    TerminatingSignalsHeld held;
    if (fs_->rename(temporary_, path_) == 0) {
      withdraw_temporary_file(temporary_);
      temporary_.clear();
      open_ = false;
      buffer_.clear();
      emptied_.reset();
      return {};
    }
    error_ = Errore::di_sistema(errno);
  }
  const Errore e = error_;
  discard();
  error_ = e;
  return e;
}

// Atomic, and never over a file that exists.
Errore AtomicFile::give_new_name() {
  if (!temporary_.empty()) {
    TerminatingSignalsHeld held;
    if (fs_->renameat2(temporary_, path_, RENAME_NOREPLACE) != 0) {
      // Where the file system cannot rename so, a hard link does the same.
      if (errno != EINVAL && errno != ENOSYS) return Errore::di_sistema(errno);
      if (fs_->linkat(AT_FDCWD, temporary_, path_, 0) != 0) return Errore::di_sistema(errno);
      fs_->unlink(temporary_);
    }
    withdraw_temporary_file(temporary_);
    temporary_.clear();
    return {};
  }
  return link_unnamed(fd_.get());
}

// An unnamed file gets path_, never over a file that exists.
Errore AtomicFile::link_unnamed(int fd) {
  if (!empty_path_refused_) {
    if (fs_->linkat(fd, "", path_, AT_EMPTY_PATH) == 0) return {};
    if (errno != ENOENT && errno != EPERM) return Errore::di_sistema(errno);
    empty_path_refused_ = true;  // the privilege will not come later in the run
  }
  // Without the privilege AT_EMPTY_PATH asks for, the descriptor's name in /proc.
  const std::string own = "/proc/self/fd/" + std::to_string(fd);
  if (fs_->linkat(AT_FDCWD, own, path_, AT_SYMLINK_FOLLOW) != 0) return Errore::di_sistema(errno);
  return {};
}

Errore AtomicFile::open_ready(const std::string& path, FileDescriptor unnamed,
                              const std::vector<std::uint8_t>& content) {
  if (const Errore e = open(path, std::nullopt, true)) return e;
  // Until the commit, a terminating signal takes the name away, as it
  // takes a temporary file's; none may fall between the link and that.
  TerminatingSignalsHeld held;
  if (const Errore e = link_unnamed(unnamed.get())) {
    discard();
    return e;
  }
  fd_ = std::move(unnamed);
  ready_ = true;
  ready_content_ = content;
  publish_temporary_file(path_);
  return {};
}

// The name open_ready gave goes again, if it still leads to this file; the
// file goes on as one whose content is still to be written.
void AtomicFile::withdraw_ready() {
  struct stat ours {};
  struct stat named {};
  if (fs_->fstat(fd_.get(), ours) == 0 && fs_->stat(path_, named) == 0 && named.st_dev == ours.st_dev &&
      named.st_ino == ours.st_ino) {
    fs_->unlink(path_);
  }
  withdraw_temporary_file(path_);
  fd_.reset();
  ready_ = false;
}

// A new file that failed after it was named: the name goes again, but only
// if it still leads to this file (`ours`, taken before the naming).
Errore AtomicFile::commit_new(bool sync) {
  flush();
  if (!error_ && sync) error_ = sync_descriptor(*fs_, fd_.get());
  struct stat ours {};
  if (!error_ && fs_->fstat(fd_.get(), ours) != 0) error_ = Errore::di_sistema(errno);
  if (!error_) error_ = give_new_name();
  if (!error_) {
    Errore e = sync ? sync_directory(*fs_, folder_of(path_)) : Errore{};
    if (const int closed = fd_.close(); !e && closed != 0 && closed != EINTR) e = Errore::di_sistema(closed);
    if (e) {
      struct stat named {};
      if (fs_->stat(path_, named) == 0 && named.st_dev == ours.st_dev && named.st_ino == ours.st_ino) {
        fs_->unlink(path_);
      }
      error_ = e;
    }
  }
  if (!error_) {
    open_ = false;
    buffer_.clear();
    return {};
  }
  const Errore e = error_;
  discard();
  error_ = e;
  return e;
}

void AtomicFile::discard() {
  if (ready_) withdraw_ready();
  open_ = false;
  sink_ = false;
  buffer_.clear();
  fd_.reset();
  emptied_.reset();
  if (temporary_.empty()) return;
  TerminatingSignalsHeld held;
  fs_->unlink(temporary_);
  withdraw_temporary_file(temporary_);
  temporary_.clear();
}

}  // namespace pelvaro
