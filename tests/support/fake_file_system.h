#pragma once
// A file system for tests: the real one under a root directory of its own,
// with faults on demand. A name that does not begin with "/" is taken from
// the root, so a test need not change the current directory; any call on
// any file can be made to fail at any point, and a test can change a file
// between two calls.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace pelvaro::test {

enum class Chiamata {
  open, fstat, stat, read, write, pread, pwrite, lseek, dup, fsync, syncfs, ftruncate, fchmod, unlink, rename, renameat2,
  linkat, list, realpath, lstat, readlink, mkdir, device_size, fstatfs, rmdir, flock, symlink
};

class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(std::string radice) : radice_(std::move(radice)) {}

  // The volta-th call (counted from 1) of this kind on nome, the name as the
  // program gives it (for calls on a descriptor, the name it was opened
  // by; for a link, the new name), fails with errno numero and does nothing.
  void fallisci(Chiamata chiamata, const std::string& nome, int volta, int numero);
  // Called before each call, with the name and the count that fallisci uses.
  std::function<void(Chiamata, const std::string& nome, int volta)> prima;
  // Called before each pread, after `prima`, with where it reads: readers on
  // several threads make their calls in no fixed order, but at fixed offsets.
  std::function<void(const std::string& nome, off_t offset)> prima_di_pread;
  // Calls of this kind on nome so far.
  int chiamate(Chiamata chiamata, const std::string& nome) const;
  // Where nome really is.
  std::string percorso(const std::string& nome) const;

  int open(const std::string& path, int flags, mode_t mode = 0) override;
  int fstat(int fd, struct stat& st) override;
  int stat(const std::string& path, struct stat& st) override;
  ssize_t read(int fd, void* dest, std::size_t n) override;
  ssize_t write(int fd, const void* data, std::size_t n) override;
  ssize_t pread(int fd, void* dest, std::size_t n, off_t offset) override;
  ssize_t pwrite(int fd, const void* data, std::size_t n, off_t offset) override;
  off_t lseek(int fd, off_t offset, int whence) override;
  // The copy goes by the name of the descriptor it copies.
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
  int rmdir(const std::string& path) override;
  int flock(int fd, int operation) override;
  int device_size(int fd, std::uint64_t& size) override;
  int fstatfs(int fd, struct statfs& st) override;
  // The calls from a directory count as their plain kinds (openat as open,
  // fstatat as lstat or stat, ...), by the name of the directory's
  // descriptor, a slash and the name: "T/sub" for "sub" from the
  // descriptor opened as "T".
  int openat(int dir_fd, const std::string& name, int flags, mode_t mode = 0) override;
  int fstatat(int dir_fd, const std::string& name, struct stat& st, int flags) override;
  int mkdirat(int dir_fd, const std::string& name, mode_t mode) override;
  int unlinkat(int dir_fd, const std::string& name, int flags) override;
  int renameat2_in(int from_dir, const std::string& from, int to_dir, const std::string& to, unsigned flags) override;
  int linkat_in(int from_dir, const std::string& from, int to_dir, const std::string& to, int flags) override;
  std::optional<std::string> readlinkat(int dir_fd, const std::string& name) override;
  int symlinkat(const std::string& text, int dir_fd, const std::string& name) override;
  std::optional<std::vector<std::string>> list_at(int dir_fd) override;

 private:
  struct Guasto {
    Chiamata chiamata;
    std::string nome;
    int volta;
    int numero;
  };
  // Counts the call and runs `prima`; true, with errno set, when it must fail.
  bool guasta(Chiamata chiamata, const std::string& nome);
  std::string nome_di(int fd) const;
  // The name a call from dir_fd goes by, and the name the real call takes.
  std::string nome_da(int dir_fd, const std::string& name) const;
  std::string vero_da(int dir_fd, const std::string& name) const;

  std::string radice_;
  RealFileSystem vero_;
  std::vector<Guasto> guasti_;
  std::map<std::pair<Chiamata, std::string>, int> conti_;
  std::map<int, std::string> aperti_;  // descriptor -> the name it was opened by
  // Readers on other threads call it too; `prima` is called outside it and
  // must be safe to call from any thread.
  mutable std::mutex mutex_;
};

// A fixture's scratch directory behind a fake file system: the names given
// to the code under test are taken from it, and so are the names below.
class FileFinti {
 public:
  std::string p(const std::string& nome) const { return file_system.percorso(nome); }
  void scrivi(const std::string& nome, const std::string& dati) const { test::scrivi(p(nome), dati); }
  std::string leggi(const std::string& nome) const { return test::leggi(p(nome)); }
  bool esiste(const std::string& nome) const { return test::esiste(p(nome)); }

  ScratchDir dir;
  FakeFileSystem file_system{dir.path()};
};

}  // namespace pelvaro::test
