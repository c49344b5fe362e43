#pragma once
// What the program asks of the file system, behind one interface: the real
// one here, and in tests one that can fail any call at any point.

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelvaro {

// Each call answers as the system call of its name does: its result, or -1
// with errno telling why.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int open(const std::string& path, int flags, mode_t mode = 0) = 0;
  virtual int fstat(int fd, struct stat& st) = 0;
  virtual int stat(const std::string& path, struct stat& st) = 0;
  virtual ssize_t read(int fd, void* dest, std::size_t n) = 0;
  virtual ssize_t write(int fd, const void* data, std::size_t n) = 0;
  virtual ssize_t pread(int fd, void* dest, std::size_t n, off_t offset) = 0;
  virtual ssize_t pwrite(int fd, const void* data, std::size_t n, off_t offset) = 0;
  // SEEK_DATA and SEEK_HOLE tell where a sparse file's holes are.
  virtual off_t lseek(int fd, off_t offset, int whence) = 0;
  // A second descriptor of the same open file, closed on exec.
  virtual int dup(int fd) = 0;
  virtual int fsync(int fd) = 0;
  // syncfs(fd): everything written to the file system the open file is on,
  // data and names, on the disk before it returns.
  virtual int syncfs(int fd) = 0;
  virtual int ftruncate(int fd, off_t length) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int unlink(const std::string& path) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // renameat2(AT_FDCWD, from, AT_FDCWD, to, flags).
  virtual int renameat2(const std::string& from, const std::string& to, unsigned flags) = 0;
  // linkat(dir_fd, from, AT_FDCWD, to, flags): with AT_EMPTY_PATH and no
  // `from`, the file dir_fd is open on gets the name.
  virtual int linkat(int dir_fd, const std::string& from, const std::string& to, int flags) = 0;
  // The names in a directory, "." and ".." left out; nothing, with errno
  // set, when it cannot be read.
  virtual std::optional<std::vector<std::string>> list(const std::string& dir) = 0;
  // The file a name leads to, links followed, as an absolute name; nothing,
  // with errno set, when it does not lead to one.
  virtual std::optional<std::string> realpath(const std::string& path) = 0;
  // Of the name itself: a symbolic link is not followed.
  virtual int lstat(const std::string& path, struct stat& st) = 0;
  // A symbolic link's text; nothing, with errno set, when there is none.
  virtual std::optional<std::string> readlink(const std::string& path) = 0;
  virtual int mkdir(const std::string& path, mode_t mode) = 0;
  // ioctl(fd, BLKGETSIZE64): the bytes a block device holds, which its
  // fstat does not tell.
  virtual int device_size(int fd, std::uint64_t& size) = 0;
  // Which file system the open file is on (f_type: /proc's, /sys's...).
  virtual int fstatfs(int fd, struct statfs& st) = 0;
  virtual int rmdir(const std::string& path) = 0;
  // flock(fd, operation): a lock the system drops when the process ends.
  virtual int flock(int fd, int operation) = 0;

  // The calls relative to an open directory, for paths opened one name at
  // a time (platform/tree_root.h): `name` is taken from dir_fd.
  virtual int openat(int dir_fd, const std::string& name, int flags, mode_t mode = 0) = 0;
  virtual int fstatat(int dir_fd, const std::string& name, struct stat& st, int flags) = 0;
  virtual int mkdirat(int dir_fd, const std::string& name, mode_t mode) = 0;
  virtual int unlinkat(int dir_fd, const std::string& name, int flags) = 0;
  // renameat2(from_dir, from, to_dir, to, flags).
  virtual int renameat2_in(int from_dir, const std::string& from, int to_dir, const std::string& to,
                           unsigned flags) = 0;
  // linkat(from_dir, from, to_dir, to, flags).
  virtual int linkat_in(int from_dir, const std::string& from, int to_dir, const std::string& to, int flags) = 0;
  virtual std::optional<std::string> readlinkat(int dir_fd, const std::string& name) = 0;
  // symlinkat(text, dir_fd, name): a symbolic link holding `text`.
  virtual int symlinkat(const std::string& text, int dir_fd, const std::string& name) = 0;
  // The names in the directory dir_fd is open on, as list() gives them;
  // dir_fd stays open and its own.
  virtual std::optional<std::vector<std::string>> list_at(int dir_fd) = 0;
};

// The operating system's own; it holds no state.
class RealFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, int flags, mode_t mode = 0) override;
  int fstat(int fd, struct stat& st) override;
  int stat(const std::string& path, struct stat& st) override;
  ssize_t read(int fd, void* dest, std::size_t n) override;
  ssize_t write(int fd, const void* data, std::size_t n) override;
  ssize_t pread(int fd, void* dest, std::size_t n, off_t offset) override;
  ssize_t pwrite(int fd, const void* data, std::size_t n, off_t offset) override;
  off_t lseek(int fd, off_t offset, int whence) override;
  int dup(int fd) override;
  int fsync(int fd) override;
  int syncfs(int fd) override;
  int ftruncate(int fd, off_t length) override;
  int fchmod(int fd, mode_t mode) override;
  int unlink(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int renameat2(const std::string& from, const std::string& to, unsigned flags) override;
  int linkat(int dir_fd, const std::string& from, const std::string& to, int flags) override;
  std::optional<std::vector<std::string>> list(const std::string& dir) override;
  std::optional<std::string> realpath(const std::string& path) override;
  int lstat(const std::string& path, struct stat& st) override;
  std::optional<std::string> readlink(const std::string& path) override;
  int mkdir(const std::string& path, mode_t mode) override;
  int device_size(int fd, std::uint64_t& size) override;
  int fstatfs(int fd, struct statfs& st) override;
  int rmdir(const std::string& path) override;
  int flock(int fd, int operation) override;
  int openat(int dir_fd, const std::string& name, int flags, mode_t mode = 0) override;
  int fstatat(int dir_fd, const std::string& name, struct stat& st, int flags) override;
  int mkdirat(int dir_fd, const std::string& name, mode_t mode) override;
  int unlinkat(int dir_fd, const std::string& name, int flags) override;
  int renameat2_in(int from_dir, const std::string& from, int to_dir, const std::string& to, unsigned flags) override;
  int linkat_in(int from_dir, const std::string& from, int to_dir, const std::string& to, int flags) override;
  std::optional<std::string> readlinkat(int dir_fd, const std::string& name) override;
  int symlinkat(const std::string& text, int dir_fd, const std::string& name) override;
  std::optional<std::vector<std::string>> list_at(int dir_fd) override;
};

// A real file system for code that was handed none.
FileSystem& real_file_system();

// Up to n bytes at offset, read again after a short read or EINTR: the
// count (fewer only at the end of the file), or -1 with errno set.
long long read_all_at(FileSystem& fs, int fd, void* dest, std::size_t n, std::uint64_t offset);

// All n bytes, written again after a short write or EINTR: 0, or the errno
// of the write that failed (EIO for one that made no progress).
int write_all(FileSystem& fs, int fd, const void* data, std::size_t n);
// The same for a text, to the terminal or a standard stream.
int write_all(int fd, std::string_view data);

// The size the open file has now (a block device's from the device), or -1
// when the system cannot tell.
long long size_now(FileSystem& fs, int fd);

}  // namespace pelvaro
