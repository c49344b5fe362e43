#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal_signals.h"

namespace pelvaro {
namespace {

constexpr std::size_t kBufferScrittura = 64 * 1024;
constexpr int kTentativi = 100;

std::string cartella_di(const std::string& percorso) {
  const auto barra = percorso.rfind('/');
  if (barra == std::string::npos) return "";
  return percorso.substr(0, barra + 1);
}

}  // namespace

std::string AtomicFile::nuovo_nome(const std::string& cartella) {
  static constexpr char kCifre[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (!caso_) caso_.emplace(std::random_device{}());
  suffisso_.clear();
  std::uniform_int_distribution<int> cifra(0, static_cast<int>(sizeof kCifre) - 2);
  for (int i = 0; i < 6; ++i) suffisso_ += kCifre[cifra(*caso_)];
  return cartella + kPrefissoTemporaneo + suffisso_;
}

Errore AtomicFile::open(const std::string& percorso, std::optional<unsigned> permessi) {
  discard();
  percorso_ = percorso;
  errore_ = {};
  buffer_.clear();
  buffer_.reserve(kBufferScrittura);
  const std::string cartella = cartella_di(percorso);
  // The name of the last file is free again once it was renamed away, and
  // trying it first costs no look at the random generator.
  std::string nome = suffisso_.empty() ? nuovo_nome(cartella) : cartella + kPrefissoTemporaneo + suffisso_;
  for (int tentativo = 0;; ++tentativo) {
    TerminatingSignalsHeld fermi;
    const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      if (!publish_temporary_file(nome)) {
        ::unlink(nome.c_str());
        ::close(fd);
        return Errore::di_sistema(ENAMETOOLONG);
      }
      fd_ = fd;
      temporaneo_ = std::move(nome);
      break;
    }
    if (errno != EEXIST || tentativo == kTentativi) return Errore::di_sistema(errno);
    nome = nuovo_nome(cartella);
  }
  if (permessi && ::fchmod(fd_, *permessi) != 0) {
    const Errore e = Errore::di_sistema(errno);
    discard();
    return e;
  }
  return {};
}

void AtomicFile::write(const void* dati, std::size_t n) {
  if (fd_ < 0 || errore_) return;
  const auto* p = static_cast<const std::uint8_t*>(dati);
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kBufferScrittura) flush();
}

void AtomicFile::flush() {
  std::size_t scritti = 0;
  while (scritti < buffer_.size() && !errore_) {
    const ssize_t r = ::write(fd_, buffer_.data() + scritti, buffer_.size() - scritti);
    if (r > 0) {
      scritti += static_cast<std::size_t>(r);
    } else if (r == 0) {
      errore_ = Errore::di_sistema(EIO);  // no progress and no reason: do not spin
    } else if (errno != EINTR) {
      errore_ = Errore::di_sistema(errno);
    }
  }
  buffer_.clear();
}

Errore AtomicFile::commit(bool sincronizza) {
  if (fd_ < 0) return errore_ ? errore_ : Errore::di_sistema(EBADF);
  flush();
  if (!errore_ && sincronizza) {
    while (::fsync(fd_) != 0) {
      if (errno == EINTR) continue;
      errore_ = Errore::di_sistema(errno);
      break;
    }
  }
  if (::close(fd_) != 0 && !errore_ && errno != EINTR) errore_ = Errore::di_sistema(errno);
  fd_ = -1;
  if (!errore_) {
    TerminatingSignalsHeld fermi;
    if (::rename(temporaneo_.c_str(), percorso_.c_str()) == 0) {
      withdraw_temporary_file();
      temporaneo_.clear();
      return {};
    }
    errore_ = Errore::di_sistema(errno);
  }
  const Errore e = errore_;
  discard();
  errore_ = e;
  return e;
}

void AtomicFile::discard() {
  buffer_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temporaneo_.empty()) return;
  TerminatingSignalsHeld fermi;
  ::unlink(temporaneo_.c_str());
  withdraw_temporary_file();
  temporaneo_.clear();
}

}  // namespace pelvaro
