#include "platform/background_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/thread_pool.h"

namespace pelvaro {

BackgroundWriter::BackgroundWriter(ThreadPool& pool, AtomicFile& file, std::size_t piece, unsigned count)
    : file_(file), piece_(std::max<std::size_t>(piece, 1)), pieces_(std::max(count, 1u)), lengths_(pieces_.size()) {
  for (auto& p : pieces_) p.reset(new std::uint8_t[piece_]);
  // The thread waits for the caller's pieces, so it cannot run on the
  // caller's: with none to be had, the writes go to the file as they fill a piece.
  ThreadPool::Reservation thread = pool.reserve(1);
  if (thread.size() == 1) task_ = thread.start([this] { work(); });
}

void BackgroundWriter::write(const void* data, std::size_t n) {
  if (finished_) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    const std::size_t take = std::min(n, piece_ - used_);
    std::memcpy(pieces_[handed_ % pieces_.size()].get() + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
    if (used_ == piece_) hand_over(false);
  }
}

// The piece being filled goes to the thread; the caller goes on with the
// next one once the thread has written what it held before.
void BackgroundWriter::hand_over(bool last) {
  if (!task_.joinable()) {
    file_.write(pieces_[0].get(), used_);
    used_ = 0;
    return;
  }
  // Before the thread ever touches the file: whatever file its writes need
  // is made here, so that the thread names none. A failure stays in the
  // file, for its commit to report, as a failed write does.
  if (handed_ == 0) static_cast<void>(file_.prepare_for(last ? used_ : SIZE_MAX));
  std::unique_lock lock(mutex_);
  lengths_[handed_ % pieces_.size()] = used_;
  ++handed_;
  work_.notify_one();
  room_.wait(lock, [&] { return handed_ - written_ < pieces_.size(); });
  used_ = 0;
}

void BackgroundWriter::finish() {
  if (finished_) return;
  finished_ = true;
  if (used_ > 0) hand_over(true);
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_.notify_one();
  task_.join();
}

void BackgroundWriter::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return written_ < handed_ || closing_; });
    if (written_ == handed_) return;  // closing, nothing left
    const std::size_t i = written_ % pieces_.size();
    lock.unlock();
    file_.write(pieces_[i].get(), lengths_[i]);
    lock.lock();
    ++written_;
    room_.notify_one();
  }
}

}  // namespace pelvaro
