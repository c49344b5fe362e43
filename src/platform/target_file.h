#pragma once
// An existing ordinary file opened for changing bytes in place: reads and
// writes at given offsets, each one complete or reported, and a final sync.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace pelvaro {

// Error code for a read that met the end of the file: it shrank meanwhile.
inline constexpr int kErrFileAccorciato = -3;

class TargetFile {
 public:
  TargetFile() = default;
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;
  ~TargetFile();

  // Opens for reading and writing (or, without scrittura, for reading
  // only); never creates nor truncates. 0, or an error code for
  // motivo_errore (kErrNonOrdinario for a FIFO, a device).
  int open(const std::string& percorso, bool scrittura = true);
  bool is_open() const { return fd_ >= 0; }

  std::uint64_t size() const { return grandezza_; }
  IdentitaFile identity() const { return identita_; }

  // All n bytes at offset, or an error code; 0 on success.
  int write_at(std::uint64_t offset, const std::uint8_t* dati, std::size_t n);
  int read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n);

  // Waits until what was written is on the device: 0 or an error code.
  int sync();
  // 0, or the error the close reported.
  int close();

 private:
  int fd_ = -1;
  std::uint64_t grandezza_ = 0;
  IdentitaFile identita_;
};

}  // namespace pelvaro
