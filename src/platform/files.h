#pragma once
// Directory search and byte streams: the only place the program touches the
// file system.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelvaro {

// Attribute masks of the directory search.
inline constexpr int kSoloFile = 0;
inline constexpr int kAncheCartelle = 0x10;

// Error code for a name that exists but is no ordinary file (a FIFO, a device).
inline constexpr int kErrNonOrdinario = -2;

struct Voce {
  std::string nome;             // without its directory
  std::uint64_t grandezza = 0;  // bytes
};

// A directory-search record: the entry found last and what is left of the search.
struct Filedes {
  std::string nome;
  std::uint64_t grandezza = 0;
  std::vector<Voce> restanti;  // further matches, in byte order of their names
  std::size_t prossima = 0;
};

// True when an entry matches. The last part of the pattern may hold * and ?
// ("*.*" matches every name, with or without a dot). Mask kSoloFile admits
// ordinary files (a symbolic link to one counts as one), kAncheCartelle
// directories as well. Names beginning with a dot are hidden from patterns.
bool findfirst(const std::string& modello, Filedes& record, int maschera);
bool findnext(Filedes& record);

// Italian reason for an error code (errno or kErrNonOrdinario), lower case.
std::string motivo_errore(int codice);

// Identity of a file on its device, to tell when two names are one file.
struct IdentitaFile {
  std::uint64_t dispositivo = 0;
  std::uint64_t inode = 0;
  bool operator==(const IdentitaFile&) const = default;
};

// An ordinary file just opened: its descriptor, size and identity.
struct FileAperto {
  int fd = -1;
  std::uint64_t grandezza = 0;
  IdentitaFile identita;
};

// Opens an existing ordinary file for reading (or reading and writing):
// 0, or the error (EISDIR, kErrNonOrdinario for a FIFO or a device, errno).
int apri_ordinario(const std::string& percorso, bool scrittura, FileAperto& aperto);

// An ordinary file opened for reading in large blocks.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& altro) noexcept;
  InputFile& operator=(InputFile&& altro) noexcept;
  ~InputFile() { close(); }

  // 0 on success, else an error code for motivo_errore.
  int open(const std::string& percorso);
  bool is_open() const { return fd_ >= 0; }

  // Fills dest with up to n bytes; fewer only at the end of the file.
  // Returns the count, or -1 on a read error (error() tells which).
  long long read(std::uint8_t* dest, std::size_t n);
  int error() const { return errore_; }

  std::uint64_t size() const { return grandezza_; }
  IdentitaFile identity() const { return identita_; }
  // For reads at an offset, which leave the stream's own position alone.
  int descriptor() const { return fd_; }
  void close();

 private:
  int fd_ = -1;
  int errore_ = 0;
  std::uint64_t grandezza_ = 0;
  IdentitaFile identita_;
};

// A file created (or emptied) for writing, holding exactly the bytes given.
// Writes are buffered; the first error is kept and reported by close().
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // With solo_nuovo an existing file is left alone and EEXIST comes back.
  int open(const std::string& percorso, bool solo_nuovo = false);
  bool is_open() const { return fd_ >= 0; }
  void write(const void* dati, std::size_t n);
  // Writes out what is pending and closes: 0, or the first error met.
  int close();
  int error() const { return errore_; }

  // Closes and deletes what was written, when the name still leads to the
  // ordinary file this stream created: a half-written code file is no use.
  void discard(const std::string& percorso);

 private:
  void flush();

  int fd_ = -1;
  int errore_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// The identity of the file a name leads to, if it exists.
bool identity_of(const std::string& percorso, IdentitaFile& identita);

}  // namespace pelvaro
