#pragma once
// A file written under a hidden temporary name beside its real one and put
// under the real name by one rename once it is complete: the real name never
// holds part of it. A failure, a crash or a signal leaves the real name as
// it was; only SIGKILL, which nothing can act on, leaves the temporary file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/errore.h"
#include "platform/file_descriptor.h"

namespace pelvaro {

// How temporary files begin: hidden, and named after the program.
inline constexpr const char* kTemporaryPrefix = ".pelvaro-";

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { discard(); }

  // Creates a new temporary file in the directory of `path`, with the
  // permissions given (or the usual ones, less the umask).
  Errore open(const std::string& path, std::optional<unsigned> permissions = std::nullopt);
  bool is_open() const { return fd_.valid(); }

  // Buffered; the first error is kept, and commit() reports it.
  void write(const void* data, std::size_t n);
  Errore error() const { return error_; }

  // Writes out what is pending (waiting for the device when `sync`)
  // and renames the file onto its real name. On any error the temporary
  // file is removed and the real name left as it was.
  Errore commit(bool sync);

  // Closes and removes the temporary file, if there is one; the real name
  // is left as it was.
  void discard();

  const std::string& temporary_path() const { return temporary_; }

 private:
  void flush();
  std::string new_name(const std::string& dir);

  FileDescriptor fd_;
  Errore error_;
  std::vector<std::uint8_t> buffer_;
  std::string path_;
  std::string temporary_;
  std::string suffix_;  // kept from file to file while no other process takes it
  std::optional<std::minstd_rand> random_;
};

}  // namespace pelvaro
