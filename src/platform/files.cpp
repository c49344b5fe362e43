#include "platform/files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/lingua.h"


namespace pelvaro {
namespace {

bool admitted_mode(mode_t mode, int mask) {
  if (S_ISREG(mode)) return true;
  return (mask & kWithDirectories) != 0 && S_ISDIR(mode);
}

bool admitted(const struct stat& st, int mask) { return admitted_mode(st.st_mode, mask); }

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
  record.stato.reset();
}

}  // namespace

namespace {

// The last part of a name typed in full, without the slashes that may end it.
std::string last_part(const std::string& name) {
  const auto end = name.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  const auto slash = name.rfind('/', end);
  const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(from, end - from + 1);
}

constexpr Errore kNonTrovato{Causa::non_trovato, 0};

// A name looked up as it is, with one look at it.
Ottenuto<Filedes> look_up(const std::string& name, int mask, FileSystem& fs) {
  struct stat st {};
  if (name.empty()) return kNonTrovato;
  if (fs.stat(name, st) != 0) return errno == ENOENT ? kNonTrovato : Errore::di_sistema(errno);
  if (!admitted(st, mask) && !((mask & kBlockDevices) != 0 && S_ISBLK(st.st_mode))) return kNonTrovato;
  Filedes record;
  take(record, Voce{last_part(name), static_cast<std::uint64_t>(st.st_size)});
  record.stato = state_from(st);
  return record;
}

// What a look at one entry of a directory told.
struct Looked {
  int error = 0;  // errno of the look, 0 when it was made
  mode_t mode = 0;
  std::uint64_t size = 0;
};

// A large directory is looked at by a few threads: each look is a system
// call of its own, and tens of thousands of them add up before the first
// pair can begin.
constexpr std::size_t kEntriesPerThread = 2048;
constexpr unsigned kLookingThreads = 4;

std::vector<Looked> look_at_all(const std::string& dir, const std::vector<const std::string*>& names,
                                FileSystem& fs, ThreadPool* pool) {
  std::vector<Looked> looked(names.size());
  const auto look = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      struct stat st {};
      if (fs.stat(dir + "/" + *names[i], st) != 0) {
        looked[i].error = errno;
      } else {
        looked[i].mode = st.st_mode;
        looked[i].size = static_cast<std::uint64_t>(st.st_size);
      }
    }
  };
  std::size_t threads = std::min<std::size_t>(kLookingThreads, names.size() / kEntriesPerThread);
  if (threads > 1) threads = std::min<std::size_t>(threads, available_cores());
  if (threads <= 1 || pool == nullptr) {
    look(0, names.size());
    return looked;
  }
  const std::size_t share = (names.size() + threads - 1) / threads;
  {
    std::vector<ThreadPool::Task> others;
    for (std::size_t t = 1; t < threads; ++t) {
      const std::size_t from = std::min(names.size(), t * share), to = std::min(names.size(), (t + 1) * share);
      others.push_back(pool->start([&look, from, to] { look(from, to); }));
    }
    look(0, share);
  }
  return looked;
}

Ottenuto<Filedes> search(const std::string& pattern, int mask, FileSystem& fs, ThreadPool* pool) {
  std::string dir, last;
  split_path(pattern, dir, last);
  // A name that exists as written is taken as written, wildcards or not,
  // and so is a directory's name with the slash that completion adds.
  struct stat as_written {};
  if (!has_wildcard(last) || fs.stat(pattern, as_written) == 0) return look_up(pattern, mask, fs);

  const std::string glob = last == "*.*" ? "*" : last;
  const std::optional<std::vector<std::string>> names = fs.list(dir);
  if (!names) return errno == ENOENT ? kNonTrovato : Errore::di_sistema(errno);
  std::vector<const std::string*> matching;
  for (const std::string& nome : *names) {
    if (nome.empty() || nome[0] == '.') continue;
    if (::fnmatch(glob.c_str(), nome.c_str(), 0) != 0) continue;
    matching.push_back(&nome);
  }
  std::vector<Looked> looked = look_at_all(dir, matching, fs, pool);
  std::vector<Voce> found;
  int refused = 0;  // why an entry could not be looked at
  std::size_t directories = 0;  // matched, and left out by the mask
  for (std::size_t i = 0; i < matching.size(); ++i) {
    if (looked[i].error != 0) {
      if (looked[i].error != ENOENT) refused = looked[i].error;
      continue;
    }
    if (!admitted_mode(looked[i].mode, mask)) {
      if (S_ISDIR(looked[i].mode)) ++directories;
      continue;
    }
    found.push_back(Voce{*matching[i], looked[i].size});
  }
  if (found.empty()) return refused != 0 ? Errore::di_sistema(refused) : kNonTrovato;
  // Byte order of the names, so that a run repeats exactly.
  std::sort(found.begin(), found.end(), [](const Voce& a, const Voce& b) { return a.nome < b.nome; });
  Filedes record;
  take(record, std::move(found.front()));
  found.erase(found.begin());
  record.restanti = std::move(found);
  record.directories_left_out = directories;
  return record;
}

}  // namespace

Ottenuto<Filedes> findfirst(const std::string& pattern, int mask, FileSystem& fs, ThreadPool* pool) {
  return search(pattern, mask, fs, pool);
}

Ottenuto<Filedes> findname(const std::string& name, int mask, FileSystem& fs) { return look_up(name, mask, fs); }

bool findnext(Filedes& record) {
  if (record.prossima >= record.restanti.size()) return false;
  take(record, std::move(record.restanti[record.prossima++]));
  return true;
}

std::string motivo_errore(const Errore& errore) {
  switch (errore.causa) {
    case Causa::nessuna: return tr("nessun errore");
    case Causa::non_ordinario: return tr("non \x8A un file ordinario");
    case Causa::cambiato: return tr("il file \x8A cambiato");
    case Causa::accorciato: return tr("il file si \x8A accorciato");
    case Causa::troppo_grande: return tr("\x8A troppo grande");
    case Causa::byte_nullo: return tr("contiene un byte nullo");
    case Causa::non_trovato: return tr("non esiste");
    case Causa::interrotto: return tr("interrotto dall'utente");
    case Causa::collegamento_altrui: return tr("\x8A un collegamento di un altro utente in una directory condivisa");
    case Causa::sistema: break;
  }
  switch (errore.numero) {
    case ENOENT: return tr("non esiste");
    case EACCES:
    case EPERM: return tr("permesso negato");
    case EISDIR: return tr("\x8A una directory");
    case ENOTDIR: return tr("un componente del path non \x8A una directory");
    case ENOSPC: return tr("spazio esaurito sul disco");
    case EDQUOT: return tr("quota del disco superata");
    case EROFS: return tr("file system in sola lettura");
    case EIO: return tr("errore di ingresso/uscita");
    case ENAMETOOLONG: return tr("nome troppo lungo");
    case ELOOP: return tr("un collegamento simbolico non seguito (o troppi collegamenti)");
    case EMFILE:
    case ENFILE: return tr("troppi file aperti");
    case ETXTBSY: return tr("file in uso");
    case EFBIG: return tr("file troppo grande");
    case EAGAIN: return tr("niente da leggere per ora (risorsa non disponibile)");
    case EINTR: return tr("interrotto da un segnale");
    case EINVAL: return tr("argomento non valido");
    case ENXIO: return tr("dispositivo o indirizzo inesistente");
    case ENODEV: return tr("dispositivo inesistente");
    case EBUSY: return tr("dispositivo o risorsa occupati");
    case EEXIST: return tr("esiste gi\x85");
    case EXDEV: return tr("collegamento tra file system diversi");
    case ENOMEM: return tr("memoria insufficiente");
    case EBADF: return tr("descrittore di file non valido");
    case ENOTEMPTY: return tr("directory non vuota");
    case EOVERFLOW: return tr("valore troppo grande per il tipo di dati");
    case ESTALE: return tr("file remoto non pi\x97 valido");
    case EOPNOTSUPP: return tr("operazione non supportata");
    case ENOTTY: return tr("operazione non adatta al dispositivo");
    case ETIMEDOUT: return tr("tempo scaduto");
    case EPIPE: return tr("pipe interrotta");
    case ESPIPE: return tr("posizionamento non possibile");
    case ENOSYS: return tr("funzione non implementata");
    case EFAULT: return tr("indirizzo non valido");
    case ERANGE: return tr("risultato fuori dall'intervallo");
    case ECANCELED: return tr("operazione annullata");
    case ENODATA: return tr("nessun dato disponibile");
    case ENOMEDIUM: return tr("nessun supporto nell'unit\x85");
    case EMEDIUMTYPE: return tr("tipo di supporto sbagliato");
    case EREMOTEIO: return tr("errore di ingresso/uscita remoto");
    case EUCLEAN: return tr("file system da riparare");
    case EBADMSG: return tr("dati non validi");
    case ENOLCK: return tr("nessun lock disponibile");
    case EDEADLK: return tr("stallo evitato");
    case EMLINK: return tr("troppi collegamenti");
    case EILSEQ: return tr("sequenza di byte non valida");
    case ENOLINK: return tr("collegamento interrotto");
    case ENOTCONN: return tr("non connesso");
    case ECONNRESET: return tr("connessione azzerata");
    case ECONNREFUSED: return tr("connessione rifiutata");
    case ECONNABORTED: return tr("connessione interrotta");
    case EHOSTDOWN: return tr("host spento");
    case EHOSTUNREACH: return tr("host irraggiungibile");
    case ENETDOWN: return tr("rete non attiva");
    case ENETUNREACH: return tr("rete irraggiungibile");
    case ENOKEY: return tr("manca la chiave necessaria");
    case EKEYEXPIRED: return tr("chiave scaduta");
    case EKEYREVOKED: return tr("chiave revocata");
    case ESRCH: return tr("processo inesistente");
    default: break;
  }
  // One the table has no words for: the system's own, beside the number.
  std::string testo = tr("errore di sistema ") + std::to_string(errore.numero);
  if (const char* parole = ::strerrordesc_np(errore.numero)) {
    testo += " (";
    // CP437 like every text: the system's words are ASCII.
    for (const char* c = parole; *c != '\0'; ++c) testo += static_cast<unsigned char>(*c) < 0x80 ? *c : '?';
    testo += ")";
  }
  return testo;
}

DirectoryEntries list_directory(const std::string& path, FileSystem& fs) {
  DirectoryEntries entries;
  std::optional<std::vector<std::string>> names = fs.list(path);
  if (!names) return entries;
  for (const std::string& nome : *names) {
    struct stat st {};
    if (fs.stat(path + "/" + nome, st) == 0) entries.identities.push_back(identity_from(st));
  }
  entries.names = std::move(*names);
  return entries;
}

FileState state_from(const struct stat& st) {
  const std::int64_t ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return FileState{identity_from(st), static_cast<std::uint64_t>(st.st_size), mtime_ns_of(st), ctime_ns};
}

std::optional<FileState> state_of(const std::string& path, FileSystem& fs) {
  struct stat st {};
  if (fs.stat(path, st) != 0) return std::nullopt;
  return state_from(st);
}

std::optional<FileIdentity> identity_of(const std::string& path, FileSystem& fs) {
  struct stat st {};
  if (fs.stat(path, st) != 0) return std::nullopt;
  return identity_from(st);
}

namespace {

// A file that says it is empty (or, with `anche_vuota`, one whose size
// says nothing), read to its end into memory of its own, so that what is
// compared holds still and has a size: nothing when it is empty indeed,
// unless `anche_vuota` asks for the copy all the same.
OpenedFile snapshot_of(int fd, FileSystem& fs, bool anche_vuota) {
  OpenedFile copia;
  std::vector<std::uint8_t> letti;
  std::uint8_t pezzo[64 * 1024];
  for (;;) {
    const ssize_t r = fs.read(fd, pezzo, sizeof pezzo);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      copia.errore = Errore::di_sistema(errno);
      return copia;
    }
    if (letti.size() + static_cast<std::size_t>(r) > kMaxSnapshot) {
      copia.errore = Errore{Causa::troppo_grande, 0};
      return copia;
    }
    letti.insert(letti.end(), pezzo, pezzo + r);
  }
  if (letti.empty() && !anche_vuota) return copia;
  FileDescriptor memoria(::memfd_create("pelvaro", MFD_CLOEXEC));
  if (!memoria.valid()) {
    copia.errore = Errore::di_sistema(errno);
    return copia;
  }
  if (const int e = write_all(fs, memoria.get(), letti.data(), letti.size())) {
    copia.errore = Errore::di_sistema(e);
    return copia;
  }
  struct stat st {};
  if (::fstat(memoria.get(), &st) != 0 || ::lseek(memoria.get(), 0, SEEK_SET) != 0) {
    copia.errore = Errore::di_sistema(errno);
    return copia;
  }
  copia.fd = std::move(memoria);
  copia.size = letti.size();
  copia.mtime_ns = mtime_ns_of(st);
  copia.snapshot = true;
  return copia;
}

}  // namespace

namespace {

// A file of /sys whose size is a page, as every attribute's is whatever it
// holds. A bigger one (a binary attribute) has the size it gives.
bool attribute_of_sys(int fd, const struct stat& st, FileSystem& fs) {
  static const long pagina = ::sysconf(_SC_PAGESIZE);
  if (st.st_size <= 0 || st.st_size > pagina) return false;
  struct statfs sfs {};
  return fs.fstatfs(fd, sfs) == 0 && static_cast<long>(sfs.f_type) == static_cast<long>(SYSFS_MAGIC);
}

OpenedFile open_file(const std::string& path, bool writable, bool block_device, FileSystem& fs) {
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
  opened.identity = identity_from(st);
  if (block_device && S_ISBLK(st.st_mode)) {
    std::uint64_t size = 0;
    if (fs.device_size(fd.get(), size) != 0) {
      opened.errore = Errore::di_sistema(errno);
      return opened;
    }
    opened.fd = std::move(fd);
    opened.size = size;
    opened.mtime_ns = mtime_ns_of(st);
    opened.block_device = true;
    return opened;
  }
  if (!S_ISREG(st.st_mode)) {
    opened.errore = S_ISDIR(st.st_mode) ? Errore::di_sistema(EISDIR) : Errore{Causa::non_ordinario};
    opened.identity = FileIdentity{};
    return opened;
  }
  if (const bool di_sys = !writable && attribute_of_sys(fd.get(), st, fs); di_sys || (st.st_size == 0 && !writable)) {
    // Most files of /proc say they are empty and give bytes all the same,
    // those of /sys say a page and give fewer: what a read gives is what
    // they hold.
    OpenedFile copia = snapshot_of(fd.get(), fs, di_sys);
    if (copia.errore || copia.fd.valid()) {
      copia.identity = opened.identity;
      return copia;
    }
  }
  opened.fd = std::move(fd);
  opened.size = static_cast<std::uint64_t>(st.st_size);
  opened.mtime_ns = mtime_ns_of(st);
  return opened;
}

}  // namespace

OpenedFile open_regular(const std::string& path, bool writable, FileSystem& fs) {
  return open_file(path, writable, false, fs);
}

OpenedFile open_device_or_regular(const std::string& path, bool writable, FileSystem& fs) {
  return open_file(path, writable, true, fs);
}

bool names_stream(const std::string& path, FileSystem& fs) {
  struct stat st {};
  return fs.stat(path, st) == 0 && S_ISFIFO(st.st_mode);
}

bool names_block_device(const std::string& path, FileSystem& fs) {
  struct stat st {};
  return fs.stat(path, st) == 0 && S_ISBLK(st.st_mode);
}

std::string temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

Errore InputFile::open(const std::string& path, bool block_devices) {
  close();
  OpenedFile opened = open_file(path, false, block_devices, *fs_);
  if (opened.errore) return opened.errore;
  fd_ = std::move(opened.fd);
  error_ = Errore{};
  size_ = opened.size;
  mtime_ns_ = opened.mtime_ns;
  identity_ = opened.identity;
  snapshot_ = opened.snapshot;
  stream_ = false;
  block_device_ = opened.block_device;
  return Errore{};
}

namespace {

// An unnamed file for a stream's copy: on disk, where a stream of any
// length fits as the disk allows, or else in memory.
Ottenuto<FileDescriptor> unnamed_copy(const std::string& temp_dir, FileSystem& fs) {
  FileDescriptor file(fs.open(temp_dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file.valid()) return file;
  const int why = errno;
  FileDescriptor memory(::memfd_create("pelvaro", MFD_CLOEXEC));
  if (memory.valid()) return memory;
  return Errore::di_sistema(why);
}

// Waits until a stream read without blocking has bytes or has ended, or
// until `ms` have passed (-1: no limit): false only when the wait failed.
bool wait_readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) >= 0 || errno == EINTR;
}

// How often someone told of a stream's reading hears of it while the stream
// keeps us waiting.
constexpr int kAvvisoMs = 100;

}  // namespace

StreamError InputFile::open_stream(const std::string& path, const std::string& temp_dir,
                                   const std::function<bool(std::uint64_t)>& avanti) {
  close();
  FileDescriptor own;
  int source = STDIN_FILENO;
  if (path != "-") {
    // Blocking: the open of a FIFO waits for its writer, as readers of one do.
    own = FileDescriptor(fs_->open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!own.valid()) return StreamError{Errore::di_sistema(errno)};
    struct stat st {};
    if (fs_->fstat(own.get(), st) != 0) return StreamError{Errore::di_sistema(errno)};
    if (!S_ISFIFO(st.st_mode)) return StreamError{Errore{Causa::non_ordinario}};
    source = own.get();
  }
  Ottenuto<FileDescriptor> copy = unnamed_copy(temp_dir, *fs_);
  if (!copy) return StreamError{copy.errore(), true};
  std::vector<std::uint8_t> piece(256 * 1024);
  std::uint64_t total = 0;
  // With someone to tell, the stream is read without blocking, so that one
  // which keeps us waiting still lets the caller look up; its flags are
  // given back as they were.
  struct SenzaAttesa {
    int fd = -1;
    int flags = -1;
    ~SenzaAttesa() {
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
    }
  } senza_attesa;
  if (avanti) {
    const int flags = ::fcntl(source, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(source, F_SETFL, flags | O_NONBLOCK) == 0) {
      senza_attesa.fd = source;
      senza_attesa.flags = flags;
    }
  }
  for (;;) {
    const ssize_t r = fs_->read(source, piece.data(), piece.size());
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !wait_readable(source, avanti ? kAvvisoMs : -1)) {
        return StreamError{Errore::di_sistema(errno)};
      }
      if (avanti && !avanti(total)) return StreamError{Errore{Causa::interrotto}};
      continue;
    }
    if (const int e = write_all(*fs_, copy->get(), piece.data(), static_cast<std::size_t>(r))) {
      return StreamError{Errore::di_sistema(e), true};
    }
    total += static_cast<std::uint64_t>(r);
    if (avanti && !avanti(total)) return StreamError{Errore{Causa::interrotto}};
  }
  struct stat st {};
  if (fs_->fstat(copy->get(), st) != 0 || fs_->lseek(copy->get(), 0, SEEK_SET) != 0) {
    return StreamError{Errore::di_sistema(errno), true};
  }
  fd_ = std::move(*copy);
  error_ = Errore{};
  size_ = total;
  mtime_ns_ = mtime_ns_of(st);
  identity_ = identity_from(st);
  snapshot_ = false;
  stream_ = true;
  block_device_ = false;
  return StreamError{};
}

Errore InputFile::check_unchanged() const {
  struct stat st {};
  if (fs_->fstat(fd_.get(), st) != 0) return Errore::di_sistema(errno);
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (block_device_ && fs_->device_size(fd_.get(), size) != 0) return Errore::di_sistema(errno);
  if (size != size_ || mtime_ns_of(st) != mtime_ns_) {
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

}  // namespace pelvaro
