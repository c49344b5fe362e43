#pragma once
// The two files the viewer shows: opened once, read anywhere. Their common
// part is compared byte by byte; past the shorter file's end the bytes the
// other one holds count as one region of difference.

#include <cstdint>
#include <string>

#include "platform/errore.h"
#include "platform/random_access_file.h"

namespace pelvaro {

class Coppia {
 public:
  explicit Coppia(FileSystem& file_system = real_file_system()) : uno_(file_system), due_(file_system) {}

  // 0 on success, else the number (1 or 2) of the file that did not open,
  // with the reason in errore(). A block device is read as a file of its
  // size.
  int apri(const std::string& nome1, const std::string& nome2);

  const RandomAccessFile& file(int i) const { return i == 1 ? uno_ : due_; }
  const std::string& nome(int i) const { return i == 1 ? nome1_ : nome2_; }
  std::uint64_t grandezza(int i) const { return file(i).size(); }
  std::uint64_t comune() const;
  std::uint64_t massima() const;
  // True when the sizes differ: the region [comune(), massima()) differs.
  bool coda() const { return comune() != massima(); }
  const Errore& errore() const { return errore_; }

 private:
  RandomAccessFile uno_;
  RandomAccessFile due_;
  std::string nome1_;
  std::string nome2_;
  Errore errore_;
};

}  // namespace pelvaro
