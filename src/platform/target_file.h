#pragma once
// An existing ordinary file opened for changing bytes in place: reads and
// writes at given offsets, each one complete or reported, and a final sync.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace pelvaro {

class TargetFile {
 public:
  explicit TargetFile(FileSystem& fs = real_file_system()) : fs_(fs) {}
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Opens for reading and writing (or, without writable, for reading only);
  // never creates nor truncates. Nothing, or the error for motivo_errore
  // (Causa::non_ordinario for a FIFO, a device). With block_devices a block
  // device is opened too, its size the device's.
  Errore open(const std::string& path, bool writable = true, bool block_devices = false);
  bool block_device() const { return block_device_; }
  bool is_open() const { return fd_.valid(); }

  std::uint64_t size() const { return size_; }
  FileIdentity identity() const { return identity_; }

  // All n bytes at offset, or the error; a read that meets the end of the
  // file (it shrank meanwhile) gives Causa::accorciato.
  Errore write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t n);
  Errore read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n);

  // An advisory lock on the whole file, of the kind flock(2) takes, held
  // until the close; a shared one admits other shared ones beside it.
  // Without `wait`, EWOULDBLOCK when another open file holds one that
  // excludes it; ENOLCK, EOPNOTSUPP and the like where the file system
  // keeps no locks.
  Errore lock(bool exclusive, bool wait);

  // Waits until what was written is on the device.
  Errore sync();
  // Nothing, or the error the close reported.
  Errore close();

 private:
  FileSystem& fs_;
  FileDescriptor fd_;
  std::uint64_t size_ = 0;
  FileIdentity identity_;
  bool block_device_ = false;
};

}  // namespace pelvaro
