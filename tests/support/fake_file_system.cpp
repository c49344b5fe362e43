/*
 * Each file call overridden here runs in the same three steps: work out the name the call goes by,
 * pass it to `guasta`, then hand the call to the real file system in `vero_`. When `guasta`
 * answers true, errno is already set and the real call is skipped. Calls on a descriptor get their
 * name from `aperti_`, which `open`, `openat` and `dup` fill. Names are counted as the program
 * gives them, and `percorso` moves relative ones under `radice_` only for the real call. `mutex_`
 * guards the planned faults, the counts and the descriptor names.
 */
#include "support/fake_file_system.h"

#include <fcntl.h>

#include <cerrno>

namespace pelvaro::test {

// `volta` is compared with the count since the object was made, not since this call. After two
// opens of "f", a fault planned for volta 3 hits the next open, and one planned for volta 1 never
// fires.
void FakeFileSystem::fallisci(Chiamata chiamata, const std::string& nome, int volta, int numero) {
  std::lock_guard lock(mutex_);
  guasti_.push_back(Guasto{chiamata, nome, volta, numero});
}

// Calls made to fail are included, since `guasta` counts before it looks for a fault. A name never
// used gives 0 and adds no entry.
int FakeFileSystem::chiamate(Chiamata chiamata, const std::string& nome) const {
  std::lock_guard lock(mutex_);
  const auto it = conti_.find({chiamata, nome});
  return it == conti_.end() ? 0 : it->second;
}

// The join is plain text: with root "/tmp/r", "T/a" becomes "/tmp/r/T/a" and "/etc/x" stays as it
// is. Dots and links are left for the real call to resolve.
std::string FakeFileSystem::percorso(const std::string& nome) const {
  return !nome.empty() && nome[0] == '/' ? nome : radice_ + "/" + nome;
}

bool FakeFileSystem::guasta(Chiamata chiamata, const std::string& nome) {
  int volta = 0;
  {
    std::lock_guard lock(mutex_);
    // A new key starts at 0, so the first call is number 1. Counting under the lock gives calls
    // made at the same time different numbers.
    volta = ++conti_[{chiamata, nome}];
  }
  // Outside the lock: a hook may hold one reader back while others go on.
  if (prima) prima(chiamata, nome, volta);
  // The faults are read after the hook has run, so a hook may call `fallisci` to make the very
  // call it was told of fail.
  std::lock_guard lock(mutex_);
  for (const Guasto& g : guasti_) {
    // A fault stays in the list once used, but the count passes `volta` only once, so it fires
    // once. If two match, the one planned first sets errno.
    if (g.chiamata == chiamata && g.nome == nome && g.volta == volta) {
      errno = g.numero;
      return true;
    }
  }
  return false;
}

// Takes the lock itself, so it must be called without it. A descriptor that did not come from this
// object goes by the empty name.
std::string FakeFileSystem::nome_di(int fd) const {
  std::lock_guard lock(mutex_);
  const auto it = aperti_.find(fd);
  return it == aperti_.end() ? std::string() : it->second;
}

int FakeFileSystem::open(const std::string& path, int flags, mode_t mode) {
  if (guasta(Chiamata::open, path)) return -1;
  const int fd = vero_.open(percorso(path), flags, mode);
  if (fd >= 0) {
    std::lock_guard lock(mutex_);
    // The kernel gives closed descriptor numbers out again, and no entry is dropped on close.
    // Assigning replaces the old file's name, where an insert would keep it.
    aperti_[fd] = path;
  }
  return fd;
}

int FakeFileSystem::fstat(int fd, struct stat& st) {
  if (guasta(Chiamata::fstat, nome_di(fd))) return -1;
  return vero_.fstat(fd, st);
}

int FakeFileSystem::stat(const std::string& path, struct stat& st) {
  if (guasta(Chiamata::stat, path)) return -1;
  return vero_.stat(percorso(path), st);
}

ssize_t FakeFileSystem::read(int fd, void* dest, std::size_t n) {
  if (guasta(Chiamata::read, nome_di(fd))) return -1;
  return vero_.read(fd, dest, n);
}

ssize_t FakeFileSystem::write(int fd, const void* data, std::size_t n) {
  if (guasta(Chiamata::write, nome_di(fd))) return -1;
  return vero_.write(fd, data, n);
}

int FakeFileSystem::dup(int fd) {
  const std::string nome = nome_di(fd);
  if (guasta(Chiamata::dup, nome)) return -1;
  const int copia = vero_.dup(fd);
  if (copia >= 0) {
    std::lock_guard lock(mutex_);
    aperti_[copia] = nome;
  }
  return copia;
}

off_t FakeFileSystem::lseek(int fd, off_t offset, int whence) {
  if (guasta(Chiamata::lseek, nome_di(fd))) return -1;
  return vero_.lseek(fd, offset, whence);
}

ssize_t FakeFileSystem::pread(int fd, void* dest, std::size_t n, off_t offset) {
  const std::string nome = nome_di(fd);
  if (guasta(Chiamata::pread, nome)) return -1;
  // Reached only when no fault was due, and with the lock free, so the hook can change the file
  // just before the bytes are read.
  if (prima_di_pread) prima_di_pread(nome, offset);
  return vero_.pread(fd, dest, n, offset);
}

ssize_t FakeFileSystem::pwrite(int fd, const void* data, std::size_t n, off_t offset) {
  if (guasta(Chiamata::pwrite, nome_di(fd))) return -1;
  return vero_.pwrite(fd, data, n, offset);
}

int FakeFileSystem::fsync(int fd) {
  if (guasta(Chiamata::fsync, nome_di(fd))) return -1;
  return vero_.fsync(fd);
}

int FakeFileSystem::syncfs(int fd) {
  if (guasta(Chiamata::syncfs, nome_di(fd))) return -1;
  return vero_.syncfs(fd);
}

int FakeFileSystem::ftruncate(int fd, off_t length) {
  if (guasta(Chiamata::ftruncate, nome_di(fd))) return -1;
  return vero_.ftruncate(fd, length);
}

int FakeFileSystem::fchmod(int fd, mode_t mode) {
  if (guasta(Chiamata::fchmod, nome_di(fd))) return -1;
  return vero_.fchmod(fd, mode);
}

int FakeFileSystem::unlink(const std::string& path) {
  if (guasta(Chiamata::unlink, path)) return -1;
  return vero_.unlink(percorso(path));
}

// Counted by the old name only. Descriptors already open keep the name they were opened by, even
// after the file has moved.
int FakeFileSystem::rename(const std::string& from, const std::string& to) {
  if (guasta(Chiamata::rename, from)) return -1;
  return vero_.rename(percorso(from), percorso(to));
}

int FakeFileSystem::renameat2(const std::string& from, const std::string& to, unsigned flags) {
  if (guasta(Chiamata::renameat2, from)) return -1;
  return vero_.renameat2(percorso(from), percorso(to), flags);
}

// An empty `from` must stay empty, as AT_EMPTY_PATH needs it; `percorso` would turn it into the
// root directory.
int FakeFileSystem::linkat(int dir_fd, const std::string& from, const std::string& to, int flags) {
  if (guasta(Chiamata::linkat, to)) return -1;
  // A name taken from a descriptor stays as it is; only one from the
  // current directory is moved under the root.
  return vero_.linkat(dir_fd, dir_fd == AT_FDCWD && !from.empty() ? percorso(from) : from, percorso(to), flags);
}

std::optional<std::vector<std::string>> FakeFileSystem::list(const std::string& dir) {
  if (guasta(Chiamata::list, dir)) return std::nullopt;
  return vero_.list(percorso(dir));
}

std::optional<std::string> FakeFileSystem::realpath(const std::string& path) {
  if (guasta(Chiamata::realpath, path)) return std::nullopt;
  return vero_.realpath(percorso(path));
}

int FakeFileSystem::lstat(const std::string& path, struct stat& st) {
  if (guasta(Chiamata::lstat, path)) return -1;
  return vero_.lstat(percorso(path), st);
}

std::optional<std::string> FakeFileSystem::readlink(const std::string& path) {
  if (guasta(Chiamata::readlink, path)) return std::nullopt;
  return vero_.readlink(percorso(path));
}

int FakeFileSystem::mkdir(const std::string& path, mode_t mode) {
  if (guasta(Chiamata::mkdir, path)) return -1;
  return vero_.mkdir(percorso(path), mode);
}

int FakeFileSystem::rmdir(const std::string& path) {
  if (guasta(Chiamata::rmdir, path)) return -1;
  return vero_.rmdir(percorso(path));
}

int FakeFileSystem::flock(int fd, int operation) {
  if (guasta(Chiamata::flock, nome_di(fd))) return -1;
  return vero_.flock(fd, operation);
}

int FakeFileSystem::device_size(int fd, std::uint64_t& size) {
  if (guasta(Chiamata::device_size, nome_di(fd))) return -1;
  return vero_.device_size(fd, size);
}

int FakeFileSystem::fstatfs(int fd, struct statfs& st) {
  if (guasta(Chiamata::fstatfs, nome_di(fd))) return -1;
  return vero_.fstatfs(fd, st);
}

// With a descriptor opened as "T", "sub" gives "T/sub", while "." or an empty name gives "T"
// itself.
std::string FakeFileSystem::nome_da(int dir_fd, const std::string& name) const {
  if (dir_fd == AT_FDCWD) return name;
  const std::string dir = nome_di(dir_fd);
  if (name.empty() || name == ".") return dir;
  return dir + "/" + name;
}

// A name below a descriptor is passed unchanged because the descriptor already stands for the real
// directory. Put under an absolute root, it would make the kernel ignore `dir_fd`.
std::string FakeFileSystem::vero_da(int dir_fd, const std::string& name) const {
  return dir_fd == AT_FDCWD && !name.empty() ? percorso(name) : name;
}

int FakeFileSystem::openat(int dir_fd, const std::string& name, int flags, mode_t mode) {
  const std::string nome = nome_da(dir_fd, name);
  if (guasta(Chiamata::open, nome)) return -1;
  const int fd = vero_.openat(dir_fd, vero_da(dir_fd, name), flags, mode);
  if (fd >= 0) {
    std::lock_guard lock(mutex_);
    // Keeping the joined name lets a walk build up the whole path: "b" opened from the descriptor
    // of "T/a" is counted as "T/a/b".
    aperti_[fd] = nome;
  }
  return fd;
}

int FakeFileSystem::fstatat(int dir_fd, const std::string& name, struct stat& st, int flags) {
  if (guasta((flags & AT_SYMLINK_NOFOLLOW) != 0 ? Chiamata::lstat : Chiamata::stat, nome_da(dir_fd, name))) return -1;
  return vero_.fstatat(dir_fd, vero_da(dir_fd, name), st, flags);
}

int FakeFileSystem::mkdirat(int dir_fd, const std::string& name, mode_t mode) {
  if (guasta(Chiamata::mkdir, nome_da(dir_fd, name))) return -1;
  return vero_.mkdirat(dir_fd, vero_da(dir_fd, name), mode);
}

// Counted as unlink whatever the flags, so removing a directory with AT_REMOVEDIR does not count
// as rmdir.
int FakeFileSystem::unlinkat(int dir_fd, const std::string& name, int flags) {
  if (guasta(Chiamata::unlink, nome_da(dir_fd, name))) return -1;
  return vero_.unlinkat(dir_fd, vero_da(dir_fd, name), flags);
}

int FakeFileSystem::renameat2_in(int from_dir, const std::string& from, int to_dir, const std::string& to,
                                 unsigned flags) {
  // Without flags this is an ordinary rename, so a fault planned for rename hits it as well as the
  // plain call.
  if (guasta(flags == 0 ? Chiamata::rename : Chiamata::renameat2, nome_da(from_dir, from))) return -1;
  return vero_.renameat2_in(from_dir, vero_da(from_dir, from), to_dir, vero_da(to_dir, to), flags);
}

int FakeFileSystem::linkat_in(int from_dir, const std::string& from, int to_dir, const std::string& to, int flags) {
  if (guasta(Chiamata::linkat, nome_da(to_dir, to))) return -1;
  return vero_.linkat_in(from_dir, vero_da(from_dir, from), to_dir, vero_da(to_dir, to), flags);
}

std::optional<std::string> FakeFileSystem::readlinkat(int dir_fd, const std::string& name) {
  if (guasta(Chiamata::readlink, nome_da(dir_fd, name))) return std::nullopt;
  return vero_.readlinkat(dir_fd, vero_da(dir_fd, name));
}

// `text` is stored as given, not moved under the root: a relative link is resolved from the
// directory that holds it.
int FakeFileSystem::symlinkat(const std::string& text, int dir_fd, const std::string& name) {
  if (guasta(Chiamata::symlink, nome_da(dir_fd, name))) return -1;
  return vero_.symlinkat(text, dir_fd, vero_da(dir_fd, name));
}

std::optional<std::vector<std::string>> FakeFileSystem::list_at(int dir_fd) {
  if (guasta(Chiamata::list, nome_di(dir_fd))) return std::nullopt;
  return vero_.list_at(dir_fd);
}

}  // namespace pelvaro::test
