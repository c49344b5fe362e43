#pragma once
// A new file that appears under its name only once it is complete and on
// the disk: it is written without a name (or under a hidden provisional
// one) in the directory of its name, synced, and then linked to the name,
// never over a file that exists. A crash at any point leaves either no
// file under the name or the whole file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/errore.h"

namespace pelvaro {

class CommittedFile {
 public:
  // How the file is held until it gets its name: unnamed where the file
  // system can, else under a hidden name beside it. Tests pick the second.
  enum class Holding { unnamed_if_possible, provisional_name };

  CommittedFile() = default;
  CommittedFile(const CommittedFile&) = delete;
  CommittedFile& operator=(const CommittedFile&) = delete;
  // A file never committed is removed.
  ~CommittedFile() { discard(); }

  Errore open(const std::string& path, Holding holding = Holding::unnamed_if_possible);
  bool is_open() const { return fd_ >= 0; }

  // Buffered; the first error is kept and reported by commit().
  void write(const void* data, std::size_t n);

  // Writes out what is pending, syncs the file, gives it its name (EEXIST
  // when the name is taken meanwhile) and syncs the directory. After an
  // error nothing of it is left under the name.
  Errore commit();
  void discard();

 private:
  void flush();
  Errore give_name();

  int fd_ = -1;
  std::string path_;
  std::string directory_;
  std::string provisional_;  // empty for an unnamed file
  Errore error_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace pelvaro
