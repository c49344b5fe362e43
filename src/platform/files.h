#pragma once
// Directory search and the files the program reads, on the file system each
// is handed (platform/file_system.h).

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/errore.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"
#include "platform/thread_pool.h"

namespace pelvaro {

// Attribute masks of the directory search.
inline constexpr int kFilesOnly = 0;
inline constexpr int kWithDirectories = 0x10;
// With either: a block device too, when it is named as it is (a pattern
// never matches one); its size is not known before it is opened.
inline constexpr int kBlockDevices = 0x20;

struct Voce {
  std::string nome;             // without its directory
  std::uint64_t grandezza = 0;  // bytes
};

// Identity of a file on its device, to tell when two names are one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a file is and holds as far as a look at it tells: a file whose state
// is the same at two looks was, as far as the system can tell, not changed
// in between.
struct FileState {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // time of the last change to its bytes
  std::int64_t ctime_ns = 0;  // and to anything about it: its permissions, its links
  bool operator==(const FileState&) const = default;
};
FileState state_from(const struct stat& st);

// What a name leads to now, links followed; nothing when it leads nowhere.
std::optional<FileState> state_of(const std::string& path, FileSystem& fs = real_file_system());

// A directory-search record: the entry found last and what is left of the search.
struct Filedes {
  std::string nome;
  std::uint64_t grandezza = 0;
  std::vector<Voce> restanti;  // further matches, in byte order of their names
  std::size_t prossima = 0;
  // The entry as findname looked at it (a search by pattern does not keep it).
  std::optional<FileState> stato;
  // Directories the pattern matched that the mask left out.
  std::size_t directories_left_out = 0;
};

// The first matching entry, if any. The last part of the pattern may hold * and ?
// ("*.*" matches every name, with or without a dot). Mask kFilesOnly admits
// ordinary files (a symbolic link to one counts as one), kWithDirectories
// directories as well. Names beginning with a dot are hidden from patterns.
// A name that exists as written is taken as written, before any pattern,
// and a trailing slash is allowed where a directory is admitted.
// A directory of many matches is looked at on threads of `pool`, when given.
// Nothing found is Causa::non_trovato, unless the system said why (a
// permission, a component that is no directory): each entry is looked at
// once, and what the look told is the answer.
Ottenuto<Filedes> findfirst(const std::string& pattern, int mask, FileSystem& fs = real_file_system(),
                            ThreadPool* pool = nullptr);
bool findnext(Filedes& record);
// The same for a name that is never a pattern, whatever it holds.
Ottenuto<Filedes> findname(const std::string& name, int mask, FileSystem& fs = real_file_system());

// Italian reason for an error, lower case.
std::string motivo_errore(const Errore& errore);

// An ordinary file just opened: its descriptor, size and identity, or why
// it could not be opened (EISDIR, Causa::non_ordinario for a FIFO or a
// device, errno).
struct OpenedFile {
  FileDescriptor fd;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // time of the last change to its bytes
  FileIdentity identity;
  Errore errore;
  bool snapshot = false;  // fd holds a copy of what the file gave, in memory
  bool block_device = false;  // size is the device's
};

// A file that says it is empty and gives bytes is taken up to this much.
inline constexpr std::size_t kMaxSnapshot = 256u << 20;

// Opens an existing ordinary file for reading (or reading and writing). One
// that says it is empty but gives bytes when read (most of /proc and /sys)
// is read to its end when opened, and a copy of that in memory is what is
// opened: its size is the bytes it gave (Causa::troppo_grande past
// kMaxSnapshot).
OpenedFile open_regular(const std::string& path, bool writable, FileSystem& fs = real_file_system());
// The same, and a block device is taken too, with the size the device
// gives.
OpenedFile open_device_or_regular(const std::string& path, bool writable, FileSystem& fs = real_file_system());

// The name leads to a FIFO (a pipe: "<(cmd)" is /dev/fd/N), which has no
// size and can be read once only.
bool names_stream(const std::string& path, FileSystem& fs = real_file_system());
// The name leads to a block device.
bool names_block_device(const std::string& path, FileSystem& fs = real_file_system());

// Why a stream could not be taken whole: the error, and whether the copy
// failed (the temporary file, a full disk) rather than the stream.
struct StreamError {
  Errore errore;
  bool copy = false;
  explicit operator bool() const { return static_cast<bool>(errore); }
};

// An ordinary file opened for reading in large blocks.
class InputFile {
 public:
  explicit InputFile(FileSystem& fs = real_file_system()) : fs_(&fs) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept = default;
  InputFile& operator=(InputFile&& other) noexcept = default;

  // Nothing on success, else the error for motivo_errore. With
  // block_devices a block device is opened too (open_device_or_regular).
  Errore open(const std::string& path, bool block_devices = false);
  bool is_open() const { return fd_.valid(); }

  // The stream at `path` (a FIFO; "-" is standard input) read to its end
  // into an unnamed temporary file in temp_dir (in memory where that
  // directory cannot hold one), which is then what is open: its size is
  // what the stream gave. Nothing of the copy is left under any name.
  // With `avanti`, it is told the bytes taken so far after each piece, and
  // every tenth of a second the stream keeps it waiting; false from it ends
  // the reading (Causa::interrotto).
  StreamError open_stream(const std::string& path, const std::string& temp_dir,
                          const std::function<bool(std::uint64_t)>& avanti = {});

  // Fills dest with up to n bytes; fewer only at the end of the file.
  // Returns the count, or -1 on a read error (error() tells which).
  long long read(std::uint8_t* dest, std::size_t n);
  Errore error() const { return error_; }

  std::uint64_t size() const { return size_; }
  // The file said it was empty and gave bytes: a copy of them is read.
  bool snapshot() const { return snapshot_; }
  // A stream was read whole (open_stream): its copy is what is read.
  bool stream() const { return stream_; }
  bool block_device() const { return block_device_; }
  FileIdentity identity() const { return identity_; }
  // For reads at an offset, which leave the stream's own position alone.
  int descriptor() const { return fd_.get(); }
  void close() { fd_.reset(); }

  // One look at the open file: nothing when its size and modification time
  // are still those it had when opened, Causa::cambiato when either moved,
  // or the system's error.
  Errore check_unchanged() const;

 private:
  FileSystem* fs_;
  FileDescriptor fd_;
  Errore error_;
  std::uint64_t size_ = 0;
  std::int64_t mtime_ns_ = 0;
  FileIdentity identity_;
  bool snapshot_ = false;
  bool stream_ = false;
  bool block_device_ = false;
};

// Where an unnamed temporary file goes: $TMPDIR, or /tmp.
std::string temporary_directory();

// What a directory holds: every entry's name (hidden ones too) and the
// identity of what each leads to, after links. Empty when it cannot be read.
struct DirectoryEntries {
  std::vector<std::string> names;
  std::vector<FileIdentity> identities;
};
DirectoryEntries list_directory(const std::string& path, FileSystem& fs = real_file_system());

// The identity of the file a name leads to, if it exists.
std::optional<FileIdentity> identity_of(const std::string& path, FileSystem& fs = real_file_system());

}  // namespace pelvaro
