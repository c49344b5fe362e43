#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pelvaro {
namespace {

constexpr std::size_t kBufferScrittura = 64 * 1024;

bool ammesso(const struct stat& st, int maschera) {
  if (S_ISREG(st.st_mode)) return true;
  return (maschera & kAncheCartelle) != 0 && S_ISDIR(st.st_mode);
}

bool ha_jolly(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void dividi(const std::string& percorso, std::string& cartella, std::string& ultimo) {
  const auto barra = percorso.rfind('/');
  if (barra == std::string::npos) {
    cartella = ".";
    ultimo = percorso;
  } else {
    cartella = barra == 0 ? "/" : percorso.substr(0, barra);
    ultimo = percorso.substr(barra + 1);
  }
}

FileIdentity identita(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void prendi(Filedes& record, Voce voce) {
  record.nome = std::move(voce.nome);
  record.grandezza = voce.grandezza;
}

}  // namespace

std::optional<Filedes> findfirst(const std::string& modello, int maschera) {
  Filedes record;
  std::string cartella, ultimo;
  dividi(modello, cartella, ultimo);

  if (!ha_jolly(ultimo)) {
    // A name typed in full is looked up as it is.
    struct stat st {};
    if (ultimo.empty() && modello != "/") return std::nullopt;
    if (::stat(modello.c_str(), &st) != 0 || !ammesso(st, maschera)) return std::nullopt;
    prendi(record, Voce{ultimo.empty() ? modello : ultimo, static_cast<std::uint64_t>(st.st_size)});
    return record;
  }

  const std::string schema = ultimo == "*.*" ? "*" : ultimo;
  DIR* d = ::opendir(cartella.c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<Voce> trovate;
  while (const dirent* e = ::readdir(d)) {
    const std::string nome = e->d_name;
    if (nome.empty() || nome[0] == '.') continue;
    if (::fnmatch(schema.c_str(), nome.c_str(), 0) != 0) continue;
    struct stat st {};
    const std::string pieno = cartella + "/" + nome;
    if (::stat(pieno.c_str(), &st) != 0 || !ammesso(st, maschera)) continue;
    trovate.push_back(Voce{nome, static_cast<std::uint64_t>(st.st_size)});
  }
  ::closedir(d);
  if (trovate.empty()) return std::nullopt;
  // Byte order of the names, so that a run repeats exactly.
  std::sort(trovate.begin(), trovate.end(), [](const Voce& a, const Voce& b) { return a.nome < b.nome; });
  prendi(record, std::move(trovate.front()));
  trovate.erase(trovate.begin());
  record.restanti = std::move(trovate);
  return record;
}

bool findnext(Filedes& record) {
  if (record.prossima >= record.restanti.size()) return false;
  prendi(record, std::move(record.restanti[record.prossima++]));
  return true;
}

std::string motivo_errore(const Errore& errore) {
  switch (errore.causa) {
    case Causa::nessuna: return "nessun errore";
    case Causa::non_ordinario: return "non \x8A un file ordinario";
    case Causa::cambiato: return "il file \x8A cambiato";
    case Causa::accorciato: return "il file si \x8A accorciato";
    case Causa::sistema: break;
  }
  const int codice = errore.numero;
  switch (codice) {
    case ENOENT: return "non esiste";
    case EACCES:
    case EPERM: return "permesso negato";
    case EISDIR: return "\x8A una directory";
    case ENOTDIR: return "un componente del percorso non \x8A una directory";
    case ENOSPC: return "spazio esaurito sul disco";
    case EDQUOT: return "quota del disco superata";
    case EROFS: return "file system in sola lettura";
    case EIO: return "errore di ingresso/uscita";
    case ENAMETOOLONG: return "nome troppo lungo";
    case ELOOP: return "troppi collegamenti simbolici";
    case EMFILE:
    case ENFILE: return "troppi file aperti";
    case ETXTBSY: return "file in uso";
    case EFBIG: return "file troppo grande";
    default: return "errore di sistema " + std::to_string(codice);
  }
}

std::optional<FileIdentity> identity_of(const std::string& percorso) {
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0) return std::nullopt;
  return identita(st);
}

OpenedFile open_regular(const std::string& percorso, bool scrittura) {
  // Non-blocking, so a FIFO cannot hang the open; reads and writes of an
  // ordinary file never block, so the flag can stay.
  OpenedFile aperto;
  const int accesso = scrittura ? O_RDWR : O_RDONLY;
  FileDescriptor fd(::open(percorso.c_str(), accesso | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    aperto.errore = Errore::di_sistema(errno);
    return aperto;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    aperto.errore = Errore::di_sistema(errno);
    return aperto;
  }
  if (!S_ISREG(st.st_mode)) {
    aperto.errore = S_ISDIR(st.st_mode) ? Errore::di_sistema(EISDIR) : Errore{Causa::non_ordinario};
    return aperto;
  }
  aperto.fd = std::move(fd);
  aperto.size = static_cast<std::uint64_t>(st.st_size);
  aperto.identity = identita(st);
  return aperto;
}

Errore InputFile::open(const std::string& percorso) {
  close();
  OpenedFile aperto = open_regular(percorso, false);
  if (aperto.errore) return aperto.errore;
  fd_ = std::move(aperto.fd);
  errore_ = Errore{};
  grandezza_ = aperto.size;
  identita_ = aperto.identity;
  return Errore{};
}

long long InputFile::read(std::uint8_t* dest, std::size_t n) {
  std::size_t letti = 0;
  while (letti < n) {
    const ssize_t r = ::read(fd_.get(), dest + letti, n - letti);
    if (r > 0) {
      letti += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      errore_ = Errore::di_sistema(errno);
      return -1;
    }
  }
  return static_cast<long long>(letti);
}

OutputFile::~OutputFile() { static_cast<void>(close()); }

Errore OutputFile::open(const std::string& percorso, bool solo_nuovo) {
  static_cast<void>(close());
  creato_.reset();
  const int modo = solo_nuovo ? O_EXCL : O_TRUNC;
  FileDescriptor fd(::open(percorso.c_str(), O_WRONLY | O_CREAT | modo | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.valid()) return Errore::di_sistema(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) creato_ = identita(st);
  fd_ = std::move(fd);
  errore_ = Errore{};
  buffer_.clear();
  buffer_.reserve(kBufferScrittura);
  return Errore{};
}

void OutputFile::write(const void* dati, std::size_t n) {
  if (!fd_.valid()) return;
  const auto* p = static_cast<const std::uint8_t*>(dati);
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kBufferScrittura) flush();
}

void OutputFile::flush() {
  std::size_t scritti = 0;
  while (scritti < buffer_.size() && !errore_) {
    const ssize_t r = ::write(fd_.get(), buffer_.data() + scritti, buffer_.size() - scritti);
    if (r > 0) {
      scritti += static_cast<std::size_t>(r);
    } else if (r < 0 && errno != EINTR) {
      errore_ = Errore::di_sistema(errno);
    }
  }
  buffer_.clear();
}

Errore OutputFile::close() {
  if (!fd_.valid()) return errore_;
  flush();
  if (const int e = fd_.close(); e != 0 && !errore_) errore_ = Errore::di_sistema(e);
  return errore_;
}

void OutputFile::discard(const std::string& percorso) {
  buffer_.clear();
  fd_.reset();
  const std::optional<FileIdentity> nostro = std::exchange(creato_, std::nullopt);
  if (nostro && identity_of(percorso) == nostro) ::unlink(percorso.c_str());
}

}  // namespace pelvaro
