/*
 * Reaches files below a set of root directories by walking from a kept descriptor, one name at a
 * time, so that no symbolic link on the way is followed. A path is matched to a root by its text
 * alone; the rest is split into names, each directory is opened from the one before, and the last
 * name goes with its parent's descriptor to an "at" call of the base file system. A root is opened
 * at its first lookup and then kept, so later lookups start from the same directory even if its
 * path comes to name another.
 */
#include "platform/tree_root.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pelvaro {
namespace {

// The names of a relative path, empty ones (from doubled slashes) left out.
std::vector<std::string> names_of(const std::string& relative) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (from <= relative.size()) {
    // The min turns "not found" into the end of the string, so a last name without a slash is
    // taken too: "a//b" gives "a", then an empty piece that is skipped, then "b".
    const std::size_t slash = std::min(relative.find('/', from), relative.size());
    if (slash > from) names.push_back(relative.substr(from, slash - from));
    from = slash + 1;
  }
  return names;
}

// A name that openat refused with ENOTDIR, when it is a symbolic link:
// O_DIRECTORY | O_NOFOLLOW says ENOTDIR for a link, O_NOFOLLOW alone ELOOP.
void tell_link(FileSystem& fs, int directory, const std::string& name) {
  // Kept because fstatat may overwrite errno; the caller gets this value back unless the name
  // proves to be a link.
  const int said = errno;
  struct stat st {};
  errno = said == ENOTDIR && fs.fstatat(directory, name, st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)
              ? ELOOP
              : said;
}

}  // namespace

TreeRoot::TreeRoot(FileSystem& fs, std::string root) : fs_(fs), root_(std::move(root)) {
  // The prefix ends in exactly one slash: "/srv/a//" becomes "/srv/a/", which "/srv/ab" does not
  // match, and "/" stays as it is.
  prefix_ = root_;
  while (prefix_.size() > 1 && prefix_.back() == '/') prefix_.pop_back();
  if (prefix_ != "/") prefix_ += '/';
}

// A comparison of text only: "/srv/a/../b" counts as below "/srv/a", and it is locate() that
// refuses the "..".
std::optional<std::string> TreeRoot::below(const std::string& path) const {
  if (path.size() <= prefix_.size() || !path.starts_with(prefix_)) return std::nullopt;
  std::string relative = path.substr(prefix_.size());
  if (relative.find_first_not_of('/') == std::string::npos) return std::nullopt;  // the root itself
  return relative;
}

bool TreeRoot::is_root(const std::string& path) const {
  // Compares without the prefix's final slash, then allows nothing but slashes after it: "/srv/a"
  // and "/srv/a//" are the root, "/srv/ab" is not.
  if (!path.starts_with(prefix_.size() > 1 ? prefix_.substr(0, prefix_.size() - 1) : prefix_)) return false;
  return path.find_first_not_of('/', prefix_.size() > 1 ? prefix_.size() - 1 : prefix_.size()) == std::string::npos;
}

// Does not open the root: the result is negative until descriptor() has done so.
int TreeRoot::pinned() {
  std::lock_guard lock(mutex_);
  return fd_.get();
}

int TreeRoot::descriptor() {
  std::lock_guard lock(mutex_);
  // A failed open leaves fd_ invalid, so the next call tries again.
  if (!fd_.valid()) fd_ = FileDescriptor(fs_.open(root_, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd_.get();
}

// Finds the parent directory and last name of a relative path; a negative directory means failure,
// with the reason in errno. For "a/b/c" it opens "a" from the root and "b" from "a", and leaves
// "c" to the caller, whether it exists or not.
InTree TreeRoot::locate(const std::string& relative) {
  InTree place;
  const int root = descriptor();
  if (root < 0) return place;
  const std::vector<std::string> names = names_of(relative);
  if (names.empty()) {
    errno = ENOENT;
    return place;
  }
  // Checked before anything is opened: O_NOFOLLOW does not stop "..", which could climb out of the
  // root.
  for (const std::string& name : names) {
    if (name == "." || name == "..") {
      errno = EPERM;
      return place;
    }
  }
  int at = root;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    // O_PATH asks for no read permission on the directory, only the right to pass through.
    FileDescriptor next(fs_.openat(at, names[i], O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      tell_link(fs_, at, names[i]);
      return place;
    }
    // The result owns the deepest directory, so it must outlive the use of `directory`. With a
    // single name nothing is owned and `directory` is the root's own descriptor.
    place.owned = std::move(next);
    at = place.owned.get();
  }
  place.directory = at;
  place.name = names.back();
  return place;
}

// The path up to the first link met, the last name included: "a/b" for "a/b/c" when "b" is a link.
// Nothing comes back when there is no link, but also when a name cannot be examined or opened.
std::optional<std::string> TreeRoot::link_on(const std::string& relative) {
  const int root = descriptor();
  if (root < 0) return std::nullopt;
  FileDescriptor owned;
  int at = root;
  std::string so_far;
  for (const std::string& name : names_of(relative)) {
    so_far += so_far.empty() ? name : "/" + name;
    struct stat st {};
    if (fs_.fstatat(at, name, st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return so_far;
    if (!S_ISDIR(st.st_mode) || name == "..") return std::nullopt;
    FileDescriptor next(fs_.openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return std::nullopt;
    owned = std::move(next);
    at = owned.get();
  }
  return std::nullopt;
}

ConfinedFileSystem::ConfinedFileSystem(FileSystem& base, const std::vector<std::string>& roots) : base_(base) {
  for (const std::string& root : roots) roots_.push_back(std::make_unique<TreeRoot>(base, root));
  // Longest name first, so that of nested roots the inner one wins: with "/a" and "/a/b", the path
  // "/a/b/c" belongs to "/a/b".
  std::stable_sort(roots_.begin(), roots_.end(), [](const auto& a, const auto& b) {
    return a->name().size() > b->name().size();
  });
}

// A root's own path is not below itself, so it gives null here unless it lies inside another root.
TreeRoot* ConfinedFileSystem::root_of(const std::string& path) {
  for (const auto& root : roots_) {
    if (root->below(path)) return root.get();
  }
  return nullptr;
}

// Compares the name exactly as it was given, trailing slashes included.
TreeRoot* ConfinedFileSystem::root(const std::string& name) {
  for (const auto& root : roots_) {
    if (root->name() == name) return root.get();
  }
  return nullptr;
}

// Gives -1 both for a path that is no root and for a root not opened yet; callers then go on as
// for any other path.
int ConfinedFileSystem::pinned_root(const std::string& path) {
  for (const auto& root : roots_) {
    if (root->is_root(path)) return root->pinned();
  }
  return -1;
}

std::optional<std::string> ConfinedFileSystem::link_on(const std::string& path) {
  TreeRoot* root = root_of(path);
  if (root == nullptr) return std::nullopt;
  // The dereference holds because root_of() picked this root by the same below() call.
  const std::optional<std::string> link = root->link_on(*root->below(path));
  if (!link) return std::nullopt;
  const std::string& name = root->name();
  return !name.empty() && name.back() == '/' ? name + *link : name + "/" + *link;
}

InTree ConfinedFileSystem::place(const std::string& path) {
  for (const auto& root : roots_) {
    if (const std::optional<std::string> relative = root->below(path)) return root->locate(*relative);
  }
  // AT_FDCWD with the whole path makes an "at" call act as its plain counterpart.
  InTree outside;
  outside.directory = AT_FDCWD;
  outside.name = path;
  return outside;
}

int ConfinedFileSystem::open(const std::string& path, int flags, mode_t mode) {
  // Opening "." from the kept descriptor gives the caller a descriptor of its own on the pinned
  // directory, whatever the path names by now.
  if (const int root = pinned_root(path); root >= 0) return base_.openat(root, ".", flags & ~O_NOFOLLOW, mode);
  if (root_of(path) == nullptr) return base_.open(path, flags, mode);
  const InTree p = place(path);
  if (p.directory < 0) return -1;
  const int fd = base_.openat(p.directory, p.name, flags | O_NOFOLLOW, mode);
  // With O_DIRECTORY in the flags a link as the last name fails with ENOTDIR; this makes it ELOOP.
  if (fd < 0) tell_link(base_, p.directory, p.name);
  return fd;
}

int ConfinedFileSystem::stat(const std::string& path, struct stat& st) {
  if (const int root = pinned_root(path); root >= 0) return base_.fstat(root, st);
  if (root_of(path) == nullptr) return base_.stat(path, st);
  // Looks at the name itself, so a link below a root is an error here, where a plain stat would
  // describe its target.
  if (lstat(path, st) != 0) return -1;
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  return 0;
}

int ConfinedFileSystem::lstat(const std::string& path, struct stat& st) {
  if (const int root = pinned_root(path); root >= 0) return base_.fstat(root, st);
  if (root_of(path) == nullptr) return base_.lstat(path, st);
  const InTree p = place(path);
  if (p.directory < 0) return -1;
  return base_.fstatat(p.directory, p.name, st, AT_SYMLINK_NOFOLLOW);
}

int ConfinedFileSystem::unlink(const std::string& path) {
  if (root_of(path) == nullptr) return base_.unlink(path);
  const InTree p = place(path);
  if (p.directory < 0) return -1;
  return base_.unlinkat(p.directory, p.name, 0);
}

int ConfinedFileSystem::rename(const std::string& from, const std::string& to) {
  if (root_of(from) == nullptr && root_of(to) == nullptr) return base_.rename(from, to);
  return renameat2(from, to, 0);
}

int ConfinedFileSystem::renameat2(const std::string& from, const std::string& to, unsigned flags) {
  if (root_of(from) == nullptr && root_of(to) == nullptr) return base_.renameat2(from, to, flags);
  const InTree a = place(from);
  // AT_FDCWD is itself negative, so it has to be told apart from a failed lookup: one side of the
  // rename may lie outside the roots.
  if (a.directory < 0 && a.directory != AT_FDCWD) return -1;
  const InTree b = place(to);
  if (b.directory < 0 && b.directory != AT_FDCWD) return -1;
  return base_.renameat2_in(a.directory, a.name, b.directory, b.name, flags);
}

int ConfinedFileSystem::linkat(int dir_fd, const std::string& from, const std::string& to, int flags) {
  // Only a path resolved from the working directory is matched to a root. Anything else, such as
  // an empty name that stands for dir_fd itself, is passed on as it came.
  const bool from_named = dir_fd == AT_FDCWD && !from.empty() && root_of(from) != nullptr;
  if (!from_named && root_of(to) == nullptr) return base_.linkat(dir_fd, from, to, flags);
  InTree a;
  if (from_named) {
    a = place(from);
    if (a.directory < 0) return -1;
  } else {
    a.directory = dir_fd;
    a.name = from;
  }
  const InTree b = place(to);
  if (b.directory < 0 && b.directory != AT_FDCWD) return -1;
  return base_.linkat_in(a.directory, a.name, b.directory, b.name, flags);
}

std::optional<std::vector<std::string>> ConfinedFileSystem::list(const std::string& dir) {
  if (const int root = pinned_root(dir); root >= 0) return base_.list_at(root);
  if (root_of(dir) == nullptr) return base_.list(dir);
  const InTree p = place(dir);
  if (p.directory < 0) return std::nullopt;
  // Opened for reading, since the entries of a directory cannot be read through an O_PATH
  // descriptor.
  const FileDescriptor fd(base_.openat(p.directory, p.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    tell_link(base_, p.directory, p.name);
    return std::nullopt;
  }
  return base_.list_at(fd.get());
}

std::optional<std::string> ConfinedFileSystem::readlink(const std::string& path) {
  if (root_of(path) == nullptr) return base_.readlink(path);
  const InTree p = place(path);
  if (p.directory < 0) return std::nullopt;
  // A link as the last name is allowed here, as it is read and not followed; one among its parent
  // directories still fails in place().
  return base_.readlinkat(p.directory, p.name);
}

int ConfinedFileSystem::rmdir(const std::string& path) {
  if (root_of(path) == nullptr) return base_.rmdir(path);
  const InTree p = place(path);
  if (p.directory < 0) return -1;
  return base_.unlinkat(p.directory, p.name, AT_REMOVEDIR);
}

int ConfinedFileSystem::symlink(const std::string& text, const std::string& path) {
  const InTree p = place(path);
  if (p.directory < 0) return -1;
  return base_.symlinkat(text, p.directory, p.name);
}

int ConfinedFileSystem::mkdir(const std::string& path, mode_t mode) {
  if (root_of(path) == nullptr) return base_.mkdir(path, mode);
  // Parents are only looked up, not made: a missing one fails the call.
  const InTree p = place(path);
  if (p.directory < 0) return -1;
  return base_.mkdirat(p.directory, p.name, mode);
}

}  // namespace pelvaro
