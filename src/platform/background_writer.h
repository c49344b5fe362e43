#pragma once
// Bytes for a file handed to a thread of its own, which writes them in the
// order given while the caller goes on: the caller's core makes them, and
// the system's copy of them into the file costs it nothing. From the
// writer's making to its finish() nothing else may write to the file. The
// thread creates no file: a temporary one the content needs is created on
// the caller's thread, before the first bytes are handed over.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/thread_pool.h"

namespace pelvaro {

class BackgroundWriter {
 public:
  // The bytes wait in `count` pieces of `piece` bytes, each given to the
  // file in one write once full; the caller waits when all are full.
  BackgroundWriter(ThreadPool& pool, AtomicFile& file, std::size_t piece = 256 << 10, unsigned count = 4);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  ~BackgroundWriter() { finish(); }

  // As file.write would take them, later.
  void write(const void* data, std::size_t n);

  // Returns once every byte given has gone to the file, and the thread is
  // gone; the file is the caller's again. Once only: later writes are lost.
  void finish();

 private:
  void hand_over(bool last);
  void work();

  AtomicFile& file_;
  const std::size_t piece_;
  std::vector<std::unique_ptr<std::uint8_t[]>> pieces_;  // left unset: pages never filled cost nothing
  std::vector<std::size_t> lengths_;  // of the pieces handed over
  std::size_t used_ = 0;              // bytes in the piece being filled, handed_ % count
  bool finished_ = false;             // the caller's alone

  std::mutex mutex_;
  std::condition_variable work_;  // a piece was handed over, or the end came
  std::condition_variable room_;  // a piece was written
  std::uint64_t handed_ = 0;      // pieces handed over
  std::uint64_t written_ = 0;     // of which written
  bool closing_ = false;
  ThreadPool::Task task_;  // last: it starts once the rest is ready
};

}  // namespace pelvaro
