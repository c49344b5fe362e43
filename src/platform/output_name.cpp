/*
 * Decides whether a path can take an output file, looking at it twice: first by name, before
 * anything is opened, then through the descriptor, so that a name changed in between is noticed.
 * Both preparing a name and merely looking at one run through the same routine, and two flags say
 * whether a missing file is created and whether an existing one is emptied. Emptying comes last,
 * after type, identity and resolved place have all been checked. The first obstacle found ends up
 * in the result as an error or as the forbidden flag.
 */
#include "platform/output_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pelvaro {
namespace {

FileIdentity identity_from(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Errore not_regular(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? Errore::di_sistema(EISDIR) : Errore{Causa::non_ordinario, 0};
}

// The text before the last slash: "out.txt" gives ".", "/out.txt" gives "/", and "a/b.txt" gives
// "a".
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A directory where anybody may add a name and only its owner remove it: a
// name there may be somebody else's.
bool shared(const struct stat& dir) {
  // The sticky bit and a write bit for group or others must both be set: mode 1777 counts, while
  // 0777 and 1755 do not.
  return S_ISDIR(dir.st_mode) && (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool in_shared_directory(const std::string& path, FileSystem& fs) {
  struct stat dir {};
  return fs.stat(folder_of(path), dir) == 0 && shared(dir);
}

bool is_link(const std::string& path, FileSystem& fs) {
  struct stat st {};
  return fs.lstat(path, st) == 0 && S_ISLNK(st.st_mode);
}

OutputName look(const std::string& path, bool create, bool empty,
                const std::function<bool(const FileIdentity&)>& forbidden, FileSystem& fs) {
  OutputName result;
  if (planted_link(path, fs)) {
    result.errore = Errore{Causa::collegamento_altrui, 0};
    return result;
  }
  // A name that is no link now, where somebody else may plant one.
  const bool no_follow = in_shared_directory(path, fs) && !is_link(path, fs);
  struct stat st {};
  const bool was_there = fs.stat(path, st) == 0;
  // ENOENT also covers a link whose target is missing, because stat follows links. Such a name
  // goes on to the open, which can create the target when `create` is set.
  if (!was_there && errno != ENOENT) {
    result.errore = Errore::di_sistema(errno);
    return result;
  }
  if (was_there) {
    if (!S_ISREG(st.st_mode)) {
      result.errore = not_regular(st);
      return result;
    }
    if (forbidden(identity_from(st))) {
      result.forbidden = true;
      return result;
    }
  } else if (!create) {
    return result;
  }

  // Never O_TRUNC: what was opened is looked at first, and emptied only then.
  FileDescriptor fd(fs.open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0) |
                                      (no_follow ? O_NOFOLLOW : 0),
                            0666));
  // O_NONBLOCK makes opening a FIFO that nobody reads fail with ENXIO instead of waiting, hence
  // its mapping to non_ordinario below. ELOOP means a newly placed link only if O_NOFOLLOW was
  // asked for; otherwise it is an ordinary system error.
  if (!fd.valid()) {
    if (errno == ENOENT && !create) return result;  // gone meanwhile: nothing to empty
    if (errno == ELOOP && no_follow) {
      result.errore = Errore{Causa::collegamento_altrui, 0};
    } else {
      result.errore = errno == ENXIO ? Errore{Causa::non_ordinario, 0} : Errore::di_sistema(errno);
    }
    return result;
  }
  // This overwrites `st`, so the type, identity, permissions and size used from here on belong to
  // the file actually opened, whatever the name led to earlier.
  if (fs.fstat(fd.get(), st) != 0) {
    result.errore = Errore::di_sistema(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result.errore = not_regular(st);
  } else if (forbidden(identity_from(st))) {
    result.forbidden = true;
  } else {
    result.existed = was_there;
    result.permissions = static_cast<unsigned>(st.st_mode & 07777);
    if (std::optional<std::string> r = fs.realpath(path)) {
      // Where the finished file will be renamed to must be the file opened,
      // before anything of it is emptied.
      struct stat there {};
      if (fs.stat(*r, there) != 0 || identity_from(there) != identity_from(st)) {
        result.errore = Errore{Causa::collegamento_altrui, 0};
      } else {
        result.resolved = std::move(*r);
      }
    }
    // A mismatch found just above must stop this step, since the contents cannot be brought back.
    // A file of size 0 is left untouched.
    if (!result.errore && empty && st.st_size != 0 && fs.ftruncate(fd.get(), 0) != 0) {
      result.errore = Errore::di_sistema(errno);
    }
  }
  if (!result.errore && !result.forbidden && empty) result.fd = std::move(fd);
  return result;
}

}  // namespace

OutputName prepare_output_name(const std::string& path, bool create,
                               const std::function<bool(const FileIdentity&)>& forbidden, FileSystem& fs) {
  return look(path, create, true, forbidden, fs);
}

OutputName look_at_output_name(const std::string& path, const std::function<bool(const FileIdentity&)>& forbidden,
                               FileSystem& fs) {
  return look(path, false, false, forbidden, fs);
}

// Follows the links one hop at a time, because each may sit in a different directory and have a
// different owner. In a sticky directory owned by uid 0, a link of uid 1001 stops user 1000, while
// one owned by 0 or 1000 is followed further.
bool planted_link(const std::string& path, FileSystem& fs) {
  std::string here = path;
  // As many links as the system follows in one name.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat link {};
    if (fs.lstat(here, link) != 0 || !S_ISLNK(link.st_mode)) return false;
    const std::string folder = folder_of(here);
    struct stat dir {};
    if (fs.stat(folder, dir) == 0 && shared(dir) && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid) {
      return true;
    }
    const std::optional<std::string> text = fs.readlink(here);
    if (!text || text->empty()) return false;
    // A relative target counts from the link's own folder: "/tmp/a" pointing to "b" continues at
    // "/tmp/b".
    here = (*text)[0] == '/' ? *text : folder + "/" + *text;
  }
  return false;
}

std::optional<std::string> output_place(const std::string& path, FileSystem& fs) { return fs.realpath(path); }

}  // namespace pelvaro
