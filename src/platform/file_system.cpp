/*
 * Passes file requests on to the Linux system calls, keeping their results and errno, and builds
 * the few answers that take more than one call. Link texts and directory listings go through two
 * shared helpers, so the path forms and the forms relative to an open directory behave alike. The
 * free functions at the end add retry loops and a size query on top of whichever FileSystem they
 * are handed, so those run the same over a substitute. Failures come back as -1 or an empty
 * optional with errno set, except from write_all, which returns the errno itself.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace pelvaro {

int RealFileSystem::open(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}

int RealFileSystem::fstat(int fd, struct stat& st) { return ::fstat(fd, &st); }

int RealFileSystem::stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st); }

ssize_t RealFileSystem::read(int fd, void* dest, std::size_t n) { return ::read(fd, dest, n); }

ssize_t RealFileSystem::write(int fd, const void* data, std::size_t n) { return ::write(fd, data, n); }

off_t RealFileSystem::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

// The copy shares the file position with fd, so a read or seek through one moves the other. Plain
// dup would leave the copy open across an exec; the 0 only asks for the lowest free number.
int RealFileSystem::dup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

ssize_t RealFileSystem::pread(int fd, void* dest, std::size_t n, off_t offset) {
  return ::pread(fd, dest, n, offset);
}

ssize_t RealFileSystem::pwrite(int fd, const void* data, std::size_t n, off_t offset) {
  return ::pwrite(fd, data, n, offset);
}

int RealFileSystem::fsync(int fd) { return ::fsync(fd); }
int RealFileSystem::syncfs(int fd) { return ::syncfs(fd); }

int RealFileSystem::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int RealFileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int RealFileSystem::lstat(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st); }

namespace {

// A symbolic link's text, read again with more room while it may be cut.
std::optional<std::string> read_link(int dir_fd, const char* name) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir_fd, name, text.data(), text.size());
    if (n < 0) return std::nullopt;
    // readlinkat cuts a long text without saying so, and adds no NUL. Only a count below the room
    // proves the text whole: 255 of 256 is taken, while 256 of 256 may be cut and is read again
    // with 512.
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// The names a directory stream gives, "." and ".." left out; it is closed.
std::optional<std::vector<std::string>> names_of(DIR* d) {
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, and leaves errno alone at the end; only
  // clearing it first tells the two apart.
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // Kept before closedir, which may set errno itself. On an error the names gathered so far are
  // dropped, so a caller never takes a partial list for a whole one.
  const int error = errno;
  ::closedir(d);
  if (error != 0) {
    errno = error;
    return std::nullopt;
  }
  return names;
}

}  // namespace

std::optional<std::string> RealFileSystem::readlink(const std::string& path) {
  return read_link(AT_FDCWD, path.c_str());
}

int RealFileSystem::mkdir(const std::string& path, mode_t mode) { return ::mkdir(path.c_str(), mode); }

int RealFileSystem::device_size(int fd, std::uint64_t& size) { return ::ioctl(fd, BLKGETSIZE64, &size); }

int RealFileSystem::fstatfs(int fd, struct statfs& st) { return ::fstatfs(fd, &st); }

int RealFileSystem::rmdir(const std::string& path) { return ::rmdir(path.c_str()); }

int RealFileSystem::flock(int fd, int operation) { return ::flock(fd, operation); }

int RealFileSystem::unlink(const std::string& path) { return ::unlink(path.c_str()); }

int RealFileSystem::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

int RealFileSystem::renameat2(const std::string& from, const std::string& to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

// dir_fd applies to `from` alone; a relative `to` is taken from the current directory. linkat_in
// takes a directory for both.
int RealFileSystem::linkat(int dir_fd, const std::string& from, const std::string& to, int flags) {
  return ::linkat(dir_fd, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

std::optional<std::vector<std::string>> RealFileSystem::list(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  return names_of(d);
}

int RealFileSystem::openat(int dir_fd, const std::string& name, int flags, mode_t mode) {
  return ::openat(dir_fd, name.c_str(), flags, mode);
}

int RealFileSystem::fstatat(int dir_fd, const std::string& name, struct stat& st, int flags) {
  return ::fstatat(dir_fd, name.c_str(), &st, flags);
}

int RealFileSystem::mkdirat(int dir_fd, const std::string& name, mode_t mode) {
  return ::mkdirat(dir_fd, name.c_str(), mode);
}

int RealFileSystem::unlinkat(int dir_fd, const std::string& name, int flags) {
  return ::unlinkat(dir_fd, name.c_str(), flags);
}

int RealFileSystem::renameat2_in(int from_dir, const std::string& from, int to_dir, const std::string& to,
                                 unsigned flags) {
  return ::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), flags);
}

int RealFileSystem::linkat_in(int from_dir, const std::string& from, int to_dir, const std::string& to, int flags) {
  return ::linkat(from_dir, from.c_str(), to_dir, to.c_str(), flags);
}

std::optional<std::string> RealFileSystem::readlinkat(int dir_fd, const std::string& name) {
  return read_link(dir_fd, name.c_str());
}

int RealFileSystem::symlinkat(const std::string& text, int dir_fd, const std::string& name) {
  return ::symlinkat(text.c_str(), dir_fd, name.c_str());
}

std::optional<std::vector<std::string>> RealFileSystem::list_at(int dir_fd) {
  // The stream takes a descriptor of its own, read from the start.
  const int own = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return std::nullopt;
  // On success the stream owns the descriptor, and the closedir in names_of closes both. On
  // failure it is still ours to close, with errno saved across that close.
  DIR* d = ::fdopendir(own);
  if (d == nullptr) {
    const int error = errno;
    ::close(own);
    errno = error;
    return std::nullopt;
  }
  return names_of(d);
}

std::optional<std::string> RealFileSystem::realpath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, whatever its length, hence the
  // free once it is copied.
  char* r = ::realpath(path.c_str(), nullptr);
  if (r == nullptr) return std::nullopt;
  std::string resolved = r;
  std::free(r);
  return resolved;
}

FileSystem& real_file_system() {
  // Made at the first call and shared by all callers, which is harmless as it holds no state.
  static RealFileSystem real;
  return real;
}

long long read_all_at(FileSystem& fs, int fd, void* dest, std::size_t n, std::uint64_t offset) {
  auto* at = static_cast<std::uint8_t*>(dest);
  std::size_t done = 0;
  while (done < n) {
    // pread leaves the file position alone. With n = 100 at offset 1000, a first read of 60 bytes
    // makes the next one ask for 40 at 1060.
    const ssize_t r = fs.pread(fd, at + done, n - done, static_cast<off_t>(offset + done));
    if (r > 0) {
      done += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      // Bytes already read are not reported: dest may be partly filled when this returns -1.
      return -1;
    }
  }
  return static_cast<long long>(done);
}

int write_all(FileSystem& fs, int fd, const void* data, std::size_t n) {
  const auto* from = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    const ssize_t r = fs.write(fd, from, n);
    // EINTR means nothing was written by this call, so the same bytes are offered again; an
    // interruption after some bytes shows as a short count instead.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    // A write of 0 sets no errno, and trying again could loop forever.
    if (r == 0) return EIO;
    from += r;
    n -= static_cast<std::size_t>(r);
  }
  return 0;
}

int write_all(int fd, std::string_view data) { return write_all(real_file_system(), fd, data.data(), data.size()); }

long long size_now(FileSystem& fs, int fd) {
  struct stat st {};
  if (fs.fstat(fd, st) != 0) return -1;
  // fstat gives a block device an st_size of 0, which would pass for an empty file, so the device
  // is asked instead.
  if (S_ISBLK(st.st_mode)) {
    std::uint64_t size = 0;
    if (fs.device_size(fd, size) != 0) return -1;
    return static_cast<long long>(size);
  }
  return static_cast<long long>(st.st_size);
}

}  // namespace pelvaro
