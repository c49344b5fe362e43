#pragma once
// An ordinary file read at any offset, forward or backward, without a file
// position of its own: the viewer jumps about files of any size.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/errore.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"

namespace pelvaro {

struct ReadResult {
  std::size_t count = 0;  // bytes read
  Errore error;
};

class RandomAccessFile {
 public:
  explicit RandomAccessFile(FileSystem& fs = real_file_system()) : fs_(&fs) {}
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;
  RandomAccessFile(RandomAccessFile&& other) noexcept = default;
  RandomAccessFile& operator=(RandomAccessFile&& other) noexcept = default;

  // Opens an existing ordinary file for reading; its size is taken now.
  // With block_devices a block device too, with the device's size.
  Errore open(const std::string& path, bool block_devices = false);
  bool is_open() const { return fd_.valid(); }
  std::uint64_t size() const { return size_; }
  // For readers of its own, such as the engine's.
  int descriptor() const { return fd_.get(); }
  FileSystem& file_system() const { return *fs_; }

  // Up to n bytes at offset: fewer only where the file as opened ends. A file
  // that has become shorter than its size at opening is Causa::accorciato.
  ReadResult read_at(std::uint64_t offset, std::uint8_t* dest, std::size_t n) const;

  void close();

 private:
  FileSystem* fs_;
  FileDescriptor fd_;
  std::uint64_t size_ = 0;
};

}  // namespace pelvaro
