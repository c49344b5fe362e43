#include "platform/output_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pelvaro {
namespace {

FileIdentity identita(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Errore non_ordinario(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? Errore::di_sistema(EISDIR) : Errore{Causa::non_ordinario, 0};
}

}  // namespace

OutputName prepare_output_name(const std::string& percorso, bool crea,
                               const std::function<bool(const FileIdentity&)>& vietato) {
  OutputName esito;
  struct stat st {};
  const bool c_era = ::stat(percorso.c_str(), &st) == 0;
  if (!c_era && errno != ENOENT) {
    esito.errore = Errore::di_sistema(errno);
    return esito;
  }
  if (c_era) {
    if (!S_ISREG(st.st_mode)) {
      esito.errore = non_ordinario(st);
      return esito;
    }
    if (vietato(identita(st))) {
      esito.vietato = true;
      return esito;
    }
  } else if (!crea) {
    return esito;
  }

  // Never O_TRUNC: what was opened is looked at first, and emptied only then.
  const int fd = ::open(percorso.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (crea ? O_CREAT : 0), 0666);
  if (fd < 0) {
    if (errno == ENOENT && !crea) return esito;  // gone meanwhile: nothing to empty
    esito.errore = errno == ENXIO ? Errore{Causa::non_ordinario, 0} : Errore::di_sistema(errno);
    return esito;
  }
  if (::fstat(fd, &st) != 0) {
    esito.errore = Errore::di_sistema(errno);
  } else if (!S_ISREG(st.st_mode)) {
    esito.errore = non_ordinario(st);
  } else if (vietato(identita(st))) {
    esito.vietato = true;
  } else {
    esito.esisteva = c_era;
    esito.permessi = static_cast<unsigned>(st.st_mode & 07777);
    if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) esito.errore = Errore::di_sistema(errno);
  }
  if (::close(fd) != 0 && !esito.errore && errno != EINTR) esito.errore = Errore::di_sistema(errno);
  return esito;
}

}  // namespace pelvaro
