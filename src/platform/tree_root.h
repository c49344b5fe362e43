#pragma once
// A directory tree reached only from its root: every path below the root is
// opened one name at a time from the root's descriptor, each directory with
// O_DIRECTORY and no name through a symbolic link (O_NOFOLLOW), so that no
// link in the tree, there before the run or put there during it, leads out.

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/errore.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"

namespace pelvaro {

// Where a path below a root is: the directory that holds its last name,
// reached from the root, and that name.
struct InTree {
  FileDescriptor owned;  // the directory, when it is not the root itself
  int directory = -1;    // its descriptor: the root's, or owned's
  std::string name;      // the last name of the path
};

class TreeRoot {
 public:
  // `root` as it was named: links in the root's own name are followed, as
  // in any name typed; none below it.
  TreeRoot(FileSystem& fs, std::string root);
  TreeRoot(const TreeRoot&) = delete;
  TreeRoot& operator=(const TreeRoot&) = delete;

  const std::string& name() const { return root_; }

  // The part of `path` below the root, when path is the root's name, a
  // slash and more; nothing for the root itself and for any other path.
  std::optional<std::string> below(const std::string& path) const;

  // True for the root's own name (trailing slashes aside).
  bool is_root(const std::string& path) const;

  // The root's descriptor, opened at the first call that finds the root
  // and kept from then on; -1 with errno set while it cannot be opened.
  int descriptor();
  // The same, but never opened here: -1 until descriptor() has opened it.
  int pinned();

  // The directory that holds the last name of `relative` (names joined by
  // '/'), opened from the root one name at a time. A name on the way that
  // is a symbolic link gives ELOOP, a "." or ".." EPERM, anything else
  // what openat said; -1 in `directory` and errno set.
  InTree locate(const std::string& relative);

  // The first prefix of `relative` (from the root) that is a symbolic link
  // now, to name it when a call refused one.
  std::optional<std::string> link_on(const std::string& relative);

 private:
  FileSystem& fs_;
  std::string root_;
  std::string prefix_;  // root_ ending with one slash
  std::mutex mutex_;    // the descriptor is opened once, whichever thread asks first
  FileDescriptor fd_;
};

// A file system that takes every path below one of its roots from that
// root, as TreeRoot does, and every other path as the one beneath it does.
// A path names the deepest root it is below. The roots' own names, and
// realpath, go to the file system beneath as they are until the root is
// opened (its first use below it, or TreeRoot::descriptor); from then on
// open, stat, lstat and list of the root's name take the root opened, so
// that a root swapped for another directory or a link during the run is
// not followed. A stat below a root does not follow a link either: it
// gives ELOOP for one.
class ConfinedFileSystem final : public FileSystem {
 public:
  ConfinedFileSystem(FileSystem& base, const std::vector<std::string>& roots);

  // The root `path` is below, if any.
  TreeRoot* root_of(const std::string& path);
  // The root of this name, if it is one.
  TreeRoot* root(const std::string& name);
  // The first name of path, below its root, that is a symbolic link now,
  // as root and path from there; nothing when there is none.
  std::optional<std::string> link_on(const std::string& path);

  int open(const std::string& path, int flags, mode_t mode = 0) override;
  int fstat(int fd, struct stat& st) override { return base_.fstat(fd, st); }
  int stat(const std::string& path, struct stat& st) override;
  ssize_t read(int fd, void* dest, std::size_t n) override { return base_.read(fd, dest, n); }
  ssize_t write(int fd, const void* data, std::size_t n) override { return base_.write(fd, data, n); }
  ssize_t pread(int fd, void* dest, std::size_t n, off_t offset) override {
    return base_.pread(fd, dest, n, offset);
  }
  ssize_t pwrite(int fd, const void* data, std::size_t n, off_t offset) override {
    return base_.pwrite(fd, data, n, offset);
  }
  off_t lseek(int fd, off_t offset, int whence) override { return base_.lseek(fd, offset, whence); }
  int dup(int fd) override { return base_.dup(fd); }
  int fsync(int fd) override { return base_.fsync(fd); }
  int syncfs(int fd) override { return base_.syncfs(fd); }
  int ftruncate(int fd, off_t length) override { return base_.ftruncate(fd, length); }
  int fchmod(int fd, mode_t mode) override { return base_.fchmod(fd, mode); }
  int unlink(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int renameat2(const std::string& from, const std::string& to, unsigned flags) override;
  int linkat(int dir_fd, const std::string& from, const std::string& to, int flags) override;
  std::optional<std::vector<std::string>> list(const std::string& dir) override;
  std::optional<std::string> realpath(const std::string& path) override { return base_.realpath(path); }
  int lstat(const std::string& path, struct stat& st) override;
  std::optional<std::string> readlink(const std::string& path) override;
  int mkdir(const std::string& path, mode_t mode) override;
  int device_size(int fd, std::uint64_t& size) override { return base_.device_size(fd, size); }
  int fstatfs(int fd, struct statfs& st) override { return base_.fstatfs(fd, st); }
  int rmdir(const std::string& path) override;
  int flock(int fd, int operation) override { return base_.flock(fd, operation); }
  int openat(int dir_fd, const std::string& name, int flags, mode_t mode = 0) override {
    return base_.openat(dir_fd, name, flags, mode);
  }
  int fstatat(int dir_fd, const std::string& name, struct stat& st, int flags) override {
    return base_.fstatat(dir_fd, name, st, flags);
  }
  int mkdirat(int dir_fd, const std::string& name, mode_t mode) override {
    return base_.mkdirat(dir_fd, name, mode);
  }
  int unlinkat(int dir_fd, const std::string& name, int flags) override {
    return base_.unlinkat(dir_fd, name, flags);
  }
  int renameat2_in(int from_dir, const std::string& from, int to_dir, const std::string& to,
                   unsigned flags) override {
    return base_.renameat2_in(from_dir, from, to_dir, to, flags);
  }
  int linkat_in(int from_dir, const std::string& from, int to_dir, const std::string& to, int flags) override {
    return base_.linkat_in(from_dir, from, to_dir, to, flags);
  }
  std::optional<std::string> readlinkat(int dir_fd, const std::string& name) override {
    return base_.readlinkat(dir_fd, name);
  }
  std::optional<std::vector<std::string>> list_at(int dir_fd) override { return base_.list_at(dir_fd); }
  int symlinkat(const std::string& text, int dir_fd, const std::string& name) override {
    return base_.symlinkat(text, dir_fd, name);
  }
  // A symbolic link holding `text` at `path`, its directory reached as
  // every other path's is.
  int symlink(const std::string& text, const std::string& path);

 private:
  // Where a path is for a call relative to a directory: below a root, its
  // directory from there (directory -1 when it cannot be reached, errno
  // set); else AT_FDCWD and the path itself.
  InTree place(const std::string& path);
  // The descriptor of the root `path` names, once opened; -1 otherwise.
  int pinned_root(const std::string& path);

  FileSystem& base_;
  std::vector<std::unique_ptr<TreeRoot>> roots_;  // the longest names first
};

}  // namespace pelvaro
