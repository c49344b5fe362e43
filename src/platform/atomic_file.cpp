#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/terminal_signals.h"

namespace pelvaro {
namespace {

constexpr std::size_t kWriteBuffer = 64 * 1024;
constexpr int kAttempts = 100;

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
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

Errore AtomicFile::open(const std::string& path, std::optional<unsigned> permissions) {
  discard();
  path_ = path;
  error_ = {};
  buffer_.clear();
  buffer_.reserve(kWriteBuffer);
  const std::string dir = directory_of(path);
  // The name of the last file is free again once it was renamed away, and
  // trying it first costs no look at the random generator.
  std::string name = suffix_.empty() ? new_name(dir) : dir + kTemporaryPrefix + suffix_;
  for (int attempt = 0;; ++attempt) {
    TerminatingSignalsHeld held;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      FileDescriptor owned(fd);
      if (!publish_temporary_file(name)) {
        ::unlink(name.c_str());
        return Errore::di_sistema(ENAMETOOLONG);
      }
      fd_ = std::move(owned);
      temporary_ = std::move(name);
      break;
    }
    if (errno != EEXIST || attempt == kAttempts) return Errore::di_sistema(errno);
    name = new_name(dir);
  }
  if (permissions && ::fchmod(fd_.get(), *permissions) != 0) {
    const Errore e = Errore::di_sistema(errno);
    discard();
    return e;
  }
  return {};
}

void AtomicFile::write(const void* data, std::size_t n) {
  if (!fd_.valid() || error_) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kWriteBuffer) flush();
}

void AtomicFile::flush() {
  std::size_t written = 0;
  while (written < buffer_.size() && !error_) {
    const ssize_t r = ::write(fd_.get(), buffer_.data() + written, buffer_.size() - written);
    if (r > 0) {
      written += static_cast<std::size_t>(r);
    } else if (r == 0) {
      error_ = Errore::di_sistema(EIO);  // no progress and no reason: do not spin
    } else if (errno != EINTR) {
      error_ = Errore::di_sistema(errno);
    }
  }
  buffer_.clear();
}

Errore AtomicFile::commit(bool sync) {
  if (!fd_.valid()) return error_ ? error_ : Errore::di_sistema(EBADF);
  flush();
  if (!error_ && sync) {
    while (::fsync(fd_.get()) != 0) {
      if (errno == EINTR) continue;
      error_ = Errore::di_sistema(errno);
      break;
    }
  }
  if (const int e = fd_.close(); e != 0 && e != EINTR && !error_) error_ = Errore::di_sistema(e);
  if (!error_) {
    TerminatingSignalsHeld held;
    if (::rename(temporary_.c_str(), path_.c_str()) == 0) {
      withdraw_temporary_file();
      temporary_.clear();
      return {};
    }
    error_ = Errore::di_sistema(errno);
  }
  const Errore e = error_;
  discard();
  error_ = e;
  return e;
}

void AtomicFile::discard() {
  buffer_.clear();
  fd_.reset();
  if (temporary_.empty()) return;
  TerminatingSignalsHeld held;
  ::unlink(temporary_.c_str());
  withdraw_temporary_file();
  temporary_.clear();
}

}  // namespace pelvaro
