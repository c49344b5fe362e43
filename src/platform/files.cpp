#include "platform/files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pelvaro {
namespace {

constexpr std::size_t kWriteBuffer = 64 * 1024;

bool admitted(const struct stat& st, int mask) {
  if (S_ISREG(st.st_mode)) return true;
  return (mask & kWithDirectories) != 0 && S_ISDIR(st.st_mode);
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void split_path(const std::string& path, std::string& dir, std::string& last) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    last = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    last = path.substr(slash + 1);
  }
}

FileIdentity identity_from(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::int64_t mtime_ns_of(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

void take(Filedes& record, Voce voce) {
  record.nome = std::move(voce.nome);
  record.grandezza = voce.grandezza;
}

}  // namespace

std::optional<Filedes> findfirst(const std::string& pattern, int mask, FileSystem& fs) {
  Filedes record;
  std::string dir, last;
  split_path(pattern, dir, last);

  if (!has_wildcard(last)) {
    // A name typed in full is looked up as it is.
    struct stat st {};
    if (last.empty() && pattern != "/") return std::nullopt;
    if (fs.stat(pattern, st) != 0 || !admitted(st, mask)) return std::nullopt;
    take(record, Voce{last.empty() ? pattern : last, static_cast<std::uint64_t>(st.st_size)});
    return record;
  }

  const std::string glob = last == "*.*" ? "*" : last;
  const std::optional<std::vector<std::string>> names = fs.list(dir);
  if (!names) return std::nullopt;
  std::vector<Voce> found;
  for (const std::string& nome : *names) {
    if (nome.empty() || nome[0] == '.') continue;
    if (::fnmatch(glob.c_str(), nome.c_str(), 0) != 0) continue;
    struct stat st {};
    const std::string full = dir + "/" + nome;
    if (fs.stat(full, st) != 0 || !admitted(st, mask)) continue;
    found.push_back(Voce{nome, static_cast<std::uint64_t>(st.st_size)});
  }
  if (found.empty()) return std::nullopt;
  // Byte order of the names, so that a run repeats exactly.
  std::sort(found.begin(), found.end(), [](const Voce& a, const Voce& b) { return a.nome < b.nome; });
  take(record, std::move(found.front()));
  found.erase(found.begin());
  record.restanti = std::move(found);
  return record;
}

bool findnext(Filedes& record) {
  if (record.prossima >= record.restanti.size()) return false;
  take(record, std::move(record.restanti[record.prossima++]));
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
  switch (errore.numero) {
    case ENOENT: return "non esiste";
    case EACCES:
    case EPERM: return "permesso negato";
    case EISDIR: return "\x8A una directory";
    case ENOTDIR: return "un componente del path non \x8A una directory";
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
    default: return "errore di sistema " + std::to_string(errore.numero);
  }
}

std::optional<FileIdentity> identity_of(const std::string& path, FileSystem& fs) {
  struct stat st {};
  if (fs.stat(path, st) != 0) return std::nullopt;
  return identity_from(st);
}

OpenedFile open_regular(const std::string& path, bool writable, FileSystem& fs) {
  // Non-blocking, so a FIFO cannot hang the open; reads and writes of an
  // ordinary file never block, so the flag can stay.
  OpenedFile opened;
  const int access = writable ? O_RDWR : O_RDONLY;
  FileDescriptor fd(fs.open(path, access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    opened.errore = Errore::di_sistema(errno);
    return opened;
  }
  struct stat st {};
  if (fs.fstat(fd.get(), st) != 0) {
    opened.errore = Errore::di_sistema(errno);
    return opened;
  }
  if (!S_ISREG(st.st_mode)) {
    opened.errore = S_ISDIR(st.st_mode) ? Errore::di_sistema(EISDIR) : Errore{Causa::non_ordinario};
    return opened;
  }
  opened.fd = std::move(fd);
  opened.size = static_cast<std::uint64_t>(st.st_size);
  opened.mtime_ns = mtime_ns_of(st);
  opened.identity = identity_from(st);
  return opened;
}

Errore InputFile::open(const std::string& path) {
  close();
  OpenedFile opened = open_regular(path, false, *fs_);
  if (opened.errore) return opened.errore;
  fd_ = std::move(opened.fd);
  error_ = Errore{};
  size_ = opened.size;
  mtime_ns_ = opened.mtime_ns;
  identity_ = opened.identity;
  return Errore{};
}

Errore InputFile::check_unchanged() const {
  struct stat st {};
  if (fs_->fstat(fd_.get(), st) != 0) return Errore::di_sistema(errno);
  if (static_cast<std::uint64_t>(st.st_size) != size_ || mtime_ns_of(st) != mtime_ns_) {
    return Errore{Causa::cambiato};
  }
  return Errore{};
}

long long InputFile::read(std::uint8_t* dest, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = fs_->read(fd_.get(), dest + done, n - done);
    if (r > 0) {
      done += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      error_ = Errore::di_sistema(errno);
      return -1;
    }
  }
  return static_cast<long long>(done);
}

OutputFile::~OutputFile() { static_cast<void>(close()); }

Errore OutputFile::open(const std::string& path, bool only_new) {
  static_cast<void>(close());
  created_.reset();
  const int mode = only_new ? O_EXCL : O_TRUNC;
  FileDescriptor fd(fs_->open(path, O_WRONLY | O_CREAT | mode | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.valid()) return Errore::di_sistema(errno);
  struct stat st {};
  if (fs_->fstat(fd.get(), st) == 0 && S_ISREG(st.st_mode)) created_ = identity_from(st);
  fd_ = std::move(fd);
  error_ = Errore{};
  buffer_.clear();
  buffer_.reserve(kWriteBuffer);
  return Errore{};
}

void OutputFile::write(const void* data, std::size_t n) {
  if (!fd_.valid()) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), p, p + n);
  if (buffer_.size() >= kWriteBuffer) flush();
}

void OutputFile::flush() {
  std::size_t written = 0;
  while (written < buffer_.size() && !error_) {
    const ssize_t r = fs_->write(fd_.get(), buffer_.data() + written, buffer_.size() - written);
    if (r > 0) {
      written += static_cast<std::size_t>(r);
    } else if (r < 0 && errno != EINTR) {
      error_ = Errore::di_sistema(errno);
    }
  }
  buffer_.clear();
}

Errore OutputFile::close() {
  if (!fd_.valid()) return error_;
  flush();
  if (const int e = fd_.close(); e != 0 && !error_) error_ = Errore::di_sistema(e);
  return error_;
}

void OutputFile::discard(const std::string& path) {
  buffer_.clear();
  fd_.reset();
  const std::optional<FileIdentity> ours = std::exchange(created_, std::nullopt);
  if (ours && identity_of(path, *fs_) == ours) fs_->unlink(path);
}

}  // namespace pelvaro
