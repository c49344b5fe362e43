/*
 * Checks whether a path can be opened for writing, and for prepare_output_name also empties the
 * file and hands over its descriptor. Both lookups share one routine that tests type and identity
 * twice, by path before the open and on the descriptor after it, so a file swapped in between is
 * noticed before anything is truncated. Refusals come back in the result, as errore or as
 * forbidden.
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

OutputName look(const std::string& path, bool create, bool empty,
                const std::function<bool(const FileIdentity&)>& forbidden, FileSystem& fs) {
  OutputName result;
  struct stat st {};
  const bool was_there = fs.stat(path, st) == 0;
  // ENOENT alone passes: the name may still be created, and without create the result simply
  // carries no error.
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
  FileDescriptor fd(fs.open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0666));
  if (!fd.valid()) {
    if (errno == ENOENT && !create) return result;  // gone meanwhile: nothing to empty
    // O_NONBLOCK makes a FIFO with no reader fail with ENXIO instead of blocking the open, hence
    // the "not ordinary" cause.
    result.errore = errno == ENXIO ? Errore{Causa::non_ordinario, 0} : Errore::di_sistema(errno);
    return result;
  }
  if (fs.fstat(fd.get(), st) != 0) {
    result.errore = Errore::di_sistema(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result.errore = not_regular(st);
  } else if (forbidden(identity_from(st))) {
    result.forbidden = true;
  } else {
    // Taken from the first stat, since after O_CREAT the descriptor cannot tell a new file from an
    // old one.
    result.existed = was_there;
    // The mask drops the file type bits: 0100644 becomes 0644.
    result.permissions = static_cast<unsigned>(st.st_mode & 07777);
    if (empty && st.st_size != 0 && fs.ftruncate(fd.get(), 0) != 0) result.errore = Errore::di_sistema(errno);
    if (std::optional<std::string> r = fs.realpath(path)) result.resolved = std::move(*r);
  }
  // A failed ftruncate has set errore by now, so the descriptor is withheld although existed and
  // permissions are filled in.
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

std::optional<std::string> output_place(const std::string& path, FileSystem& fs) { return fs.realpath(path); }

}  // namespace pelvaro
