#pragma once
// The one owner of an open file descriptor: closed when it goes, moved but
// never copied.

#include <utility>

namespace pelvaro {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes now: 0, or the errno the close reported (the descriptor is gone
  // either way).
  int close();
  // Closes and ignores what the close says.
  void reset() { static_cast<void>(close()); }

 private:
  int fd_ = -1;
};

}  // namespace pelvaro
