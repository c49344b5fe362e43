#pragma once
// A code file beside the two files it was made from: checked whole when
// opened, by the same reader and with the same messages as pelvaro-applica,
// then read a few slots at a time wherever the viewer goes, so a code file
// of millions of records costs no memory.

#include <cstdint>
#include <optional>
#include <string>

#include "code/lettore_codice.h"
#include "platform/random_access_file.h"

namespace pelvaro {

// One record of the file and the slot it stands in (counted from 0).
struct RecordTrovato {
  Correzione correzione;
  std::uint64_t slot = 0;
};

class FileCodice {
 public:
  explicit FileCodice(FileSystem& file_system = real_file_system()) : file_(file_system) {}

  // Checks the whole file; positions above `limite` (the size of the file
  // the code corrects) are faults. Empty on success, else the message as
  // pelvaro-applica gives it: the name, then what is wrong (CP437 text).
  std::string apri(const std::string& nome, std::uint64_t limite);

  const std::string& nome() const { return nome_; }
  std::uint64_t record() const { return record_; }

  // The record's number counted from 1, known when every block before the
  // last is full (as pelvaro writes them).
  std::optional<std::uint64_t> numero(const RecordTrovato& r) const;

  // The first record at a position above p, the last below p, the one at p.
  std::optional<RecordTrovato> dopo(std::uint64_t p);
  std::optional<RecordTrovato> prima_di(std::uint64_t p);
  std::optional<RecordTrovato> a(std::uint64_t p);

  // Set when a read after the check failed or found the file changed.
  const std::string& guasto() const { return guasto_; }

 private:
  // Position and slot of the first record of block k or, when it holds none,
  // of the first block after it that does.
  std::optional<RecordTrovato> primo_da(std::uint64_t k);
  // Slot s: a record, or nothing for a filler.
  std::optional<RecordTrovato> slot(std::uint64_t s);
  // Blocks whose first record (see primo_da) is at most p, or below p.
  std::uint64_t blocchi_fino(std::uint64_t p, bool compreso);

  RandomAccessFile file_;
  std::string nome_;
  std::uint64_t blocchi_ = 0;
  std::uint64_t record_ = 0;
  bool regolare_ = false;
  std::string guasto_;
};

}  // namespace pelvaro
