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

void prendi(Filedes& record, Voce voce) {
  record.nome = std::move(voce.nome);
  record.grandezza = voce.grandezza;
}

}  // namespace

namespace {

// The last part of a name typed in full, without the slashes that may end it.
std::string ultima_parte(const std::string& nome) {
  const auto fine = nome.find_last_not_of('/');
  if (fine == std::string::npos) return "/";
  const auto barra = nome.rfind('/', fine);
  return nome.substr(barra == std::string::npos ? 0 : barra + 1, fine - (barra == std::string::npos ? 0 : barra + 1) + 1);
}

// The search behind findname and findfirst; `perche` learns why nothing was
// found, when the system said why (not for a name that simply is not there).
bool cerca_nome(const std::string& nome, Filedes& record, int maschera, Errore* perche) {
  struct stat st {};
  if (nome.empty()) return false;
  if (::stat(nome.c_str(), &st) != 0) {
    if (perche != nullptr && errno != ENOENT) *perche = Errore::di_sistema(errno);
    return false;
  }
  if (!ammesso(st, maschera)) return false;
  prendi(record, Voce{ultima_parte(nome), static_cast<std::uint64_t>(st.st_size)});
  return true;
}

bool cerca(const std::string& modello, Filedes& record, int maschera, Errore* perche) {
  record.restanti.clear();
  record.prossima = 0;
  // A name that exists as written is taken as written, wildcards or not,
  // and so is a directory's name with the slash that completion adds.
  std::string cartella, ultimo;
  dividi(modello, cartella, ultimo);
  if (!ha_jolly(ultimo) || ::access(modello.c_str(), F_OK) == 0) {
    return cerca_nome(modello, record, maschera, perche);
  }

  const std::string schema = ultimo == "*.*" ? "*" : ultimo;
  DIR* d = ::opendir(cartella.c_str());
  if (d == nullptr) {
    if (perche != nullptr) *perche = Errore::di_sistema(errno);
    return false;
  }
  std::vector<Voce> trovate;
  int negato = 0;  // an entry that could not be looked at, and why
  while (const dirent* e = ::readdir(d)) {
    const std::string nome = e->d_name;
    if (nome.empty() || nome[0] == '.') continue;
    if (::fnmatch(schema.c_str(), nome.c_str(), 0) != 0) continue;
    struct stat st {};
    const std::string pieno = cartella + "/" + nome;
    if (::stat(pieno.c_str(), &st) != 0) {
      if (errno != ENOENT) negato = errno;
      continue;
    }
    if (!ammesso(st, maschera)) continue;
    trovate.push_back(Voce{nome, static_cast<std::uint64_t>(st.st_size)});
  }
  ::closedir(d);
  if (trovate.empty()) {
    if (perche != nullptr && negato != 0) *perche = Errore::di_sistema(negato);
    return false;
  }
  // Byte order of the names, so that a run repeats exactly.
  std::sort(trovate.begin(), trovate.end(), [](const Voce& a, const Voce& b) { return a.nome < b.nome; });
  prendi(record, std::move(trovate.front()));
  trovate.erase(trovate.begin());
  record.restanti = std::move(trovate);
  return true;
}

}  // namespace

bool findfirst(const std::string& modello, Filedes& record, int maschera) {
  return cerca(modello, record, maschera, nullptr);
}

bool findname(const std::string& nome, Filedes& record, int maschera) {
  record.restanti.clear();
  record.prossima = 0;
  return cerca_nome(nome, record, maschera, nullptr);
}

Errore why_not_found(const std::string& modello, int maschera, bool come_scritto) {
  Filedes scarto;
  Errore perche;
  if (come_scritto ? cerca_nome(modello, scarto, maschera, &perche) : cerca(modello, scarto, maschera, &perche)) {
    return {};
  }
  return perche;
}

bool findnext(Filedes& record) {
  if (record.prossima >= record.restanti.size()) return false;
  prendi(record, std::move(record.restanti[record.prossima++]));
  return true;
}

std::string motivo_errore(int codice) {
  switch (codice) {
    case kErrNonOrdinario: return "non \x8A un file ordinario";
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

bool identity_of(const std::string& percorso, IdentitaFile& identita) {
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0) return false;
  identita = IdentitaFile{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

InputFile::InputFile(InputFile&& altro) noexcept { *this = std::move(altro); }

InputFile& InputFile::operator=(InputFile&& altro) noexcept {
  if (this != &altro) {
    close();
    fd_ = std::exchange(altro.fd_, -1);
    errore_ = altro.errore_;
    grandezza_ = altro.grandezza_;
    identita_ = altro.identita_;
  }
  return *this;
}

int apri_ordinario(const std::string& percorso, bool scrittura, FileAperto& aperto) {
  // Non-blocking, so a FIFO cannot hang the open; reads and writes of an
  // ordinary file never block, so the flag can stay.
  const int accesso = scrittura ? O_RDWR : O_RDONLY;
  const int fd = ::open(percorso.c_str(), accesso | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : kErrNonOrdinario;
  }
  aperto.fd = fd;
  aperto.grandezza = static_cast<std::uint64_t>(st.st_size);
  aperto.identita = IdentitaFile{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return 0;
}

int InputFile::open(const std::string& percorso) {
  close();
  FileAperto aperto;
  if (const int e = apri_ordinario(percorso, false, aperto); e != 0) return e;
  fd_ = aperto.fd;
  errore_ = 0;
  grandezza_ = aperto.grandezza;
  identita_ = aperto.identita;
  return 0;
}

long long InputFile::read(std::uint8_t* dest, std::size_t n) {
  std::size_t letti = 0;
  while (letti < n) {
    const ssize_t r = ::read(fd_, dest + letti, n - letti);
    if (r > 0) {
      letti += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      errore_ = errno;
      return -1;
    }
  }
  return static_cast<long long>(letti);
}

void InputFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

OutputFile::~OutputFile() { close(); }

int OutputFile::open(const std::string& percorso, bool solo_nuovo) {
  close();
  const int modo = solo_nuovo ? O_EXCL : O_TRUNC;
  const int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | modo | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return errno;
  fd_ = fd;
  errore_ = 0;
  buffer_.clear();
  buffer_.reserve(kBufferScrittura);
  return 0;
}

void OutputFile::write(const void* dati, std::size_t n) {
  if (fd_ < 0) return;
  const auto* p = static_cast<const std::uint8_t*>(dati);
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kBufferScrittura) flush();
}

void OutputFile::flush() {
  std::size_t scritti = 0;
  while (scritti < buffer_.size() && errore_ == 0) {
    const ssize_t r = ::write(fd_, buffer_.data() + scritti, buffer_.size() - scritti);
    if (r > 0) {
      scritti += static_cast<std::size_t>(r);
    } else if (r < 0 && errno != EINTR) {
      errore_ = errno;
    }
  }
  buffer_.clear();
}

int OutputFile::close() {
  if (fd_ < 0) return errore_;
  flush();
  if (::close(fd_) != 0 && errore_ == 0) errore_ = errno;
  fd_ = -1;
  return errore_;
}

void OutputFile::discard(const std::string& percorso) {
  buffer_.clear();
  if (fd_ < 0) return;
  struct stat st {};
  const bool ordinario = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  const IdentitaFile nostro{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  ::close(fd_);
  fd_ = -1;
  IdentitaFile id;
  if (ordinario && identity_of(percorso, id) && id == nostro) ::unlink(percorso.c_str());
}

}  // namespace pelvaro
