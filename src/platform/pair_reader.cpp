#include "platform/pair_reader.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/first_difference.h"

namespace pelvaro {
namespace {

// Page-aligned: the kernel copies into such buffers several times faster.
constexpr std::align_val_t kAlignment{4096};

struct AlignedFree {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, kAlignment); }
};
using AlignedBuffer = std::unique_ptr<std::uint8_t[], AlignedFree>;

AlignedBuffer aligned_buffer(std::size_t n) { return AlignedBuffer(new (kAlignment) std::uint8_t[n]); }

// Reads up to n bytes at offset: the count (fewer only at the end of the
// file), or -1 with errno set.
long long read_at(int fd, std::uint8_t* dest, std::size_t n, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, dest + done, n - done, static_cast<off_t>(offset + done));
    if (r > 0) {
      done += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      return -1;
    }
  }
  return static_cast<long long>(done);
}

}  // namespace

unsigned available_cores() {
  unsigned n = std::thread::hardware_concurrency();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (allowed > 0 && (n == 0 || static_cast<unsigned>(allowed) < n)) n = static_cast<unsigned>(allowed);
  }
  return std::max(n, 1u);
}

long long size_now(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

struct PairReader::Slot {
  AlignedBuffer buffer[2];
  PairBlock block;
  std::uint64_t index = 0;
  bool ready = false;
};

void PairReader::FreeZeros::operator()(std::uint8_t* p) const { std::free(p); }

PairReader::PairReader(int fd1, int fd2, std::uint64_t size, Settings settings)
    : fd_{fd1, fd2}, size_(size), block_size_(std::max<std::size_t>(settings.block_size, 1)) {
  // One block more than the full ones: the last, perhaps empty, also asks
  // for the byte past the end.
  blocks_ = size_ / block_size_ + 1;
  unsigned workers = settings.workers == 0 ? available_cores() : settings.workers;
  workers = static_cast<unsigned>(std::min<std::uint64_t>(workers, blocks_));
  workers = std::min(workers, kMaxInFlight / 2);
  unsigned in_flight = settings.blocks_in_flight == 0 ? 2 * workers : settings.blocks_in_flight;
  in_flight = static_cast<unsigned>(std::clamp<std::uint64_t>(in_flight, 1, blocks_));

  // A calloc this large maps pages that read as zeros and are never touched.
  zeros_.reset(static_cast<std::uint8_t*>(std::calloc(block_size_ + 1, 1)));
  if (!zeros_) throw std::bad_alloc();
  for (unsigned i = 0; i < in_flight; ++i) {
    auto slot = std::make_unique<Slot>();
    for (auto& b : slot->buffer) b = aligned_buffer(block_size_ + 1);
    slots_.push_back(std::move(slot));
  }
  for (int fd : fd_) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  room_ = std::vector<std::condition_variable>(workers);
  waiting_for_.assign(workers, kNotWaiting);
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this, i] { work(i); });
}

PairReader::~PairReader() {
  cancel();
  threads_.clear();  // joins
}

void PairReader::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_.store(true, std::memory_order_relaxed);
  }
  ready_.notify_all();
  for (auto& room : room_) room.notify_all();
}

const PairBlock* PairReader::next(std::chrono::microseconds wait) {
  std::unique_lock lock(mutex_);
  if (holding_) {
    // Its slot is free: the worker of the block that goes there may go on.
    holding_ = false;
    const std::uint64_t worker = (next_out_ - 1 + slots_.size()) % room_.size();
    if (waiting_for_[worker] < next_out_ + slots_.size()) room_[worker].notify_one();
  }
  if (next_out_ == blocks_ || cancelled_.load(std::memory_order_relaxed)) return nullptr;
  Slot& slot = *slots_[next_out_ % slots_.size()];
  const std::uint64_t wanted = next_out_;
  const bool got = ready_.wait_for(lock, wait, [&] {
    return (slot.ready && slot.index == wanted) || cancelled_.load(std::memory_order_relaxed);
  });
  if (!got || cancelled_.load(std::memory_order_relaxed)) return nullptr;
  slot.ready = false;
  holding_ = true;
  ++next_out_;
  return &slot.block;
}

void PairReader::work(unsigned worker) {
  WorkerState state;
  const auto workers = static_cast<std::uint64_t>(room_.size());
  const std::uint64_t in_flight = slots_.size();
  for (std::uint64_t index = worker; index < blocks_; index += workers) {
    {
      std::unique_lock lock(mutex_);
      // A slot is free once the block it held before was given back.
      waiting_for_[worker] = index;
      room_[worker].wait(lock, [&] {
        const std::uint64_t released = next_out_ - (holding_ ? 1 : 0);
        return cancelled_.load(std::memory_order_relaxed) || index < released + in_flight;
      });
      waiting_for_[worker] = kNotWaiting;
      if (cancelled_.load(std::memory_order_relaxed)) return;
    }
    Slot& slot = *slots_[index % in_flight];
    fill(slot, index, state);
    std::lock_guard lock(mutex_);
    slot.index = index;
    slot.ready = true;
    if (index == next_out_) ready_.notify_one();  // only the block awaited wakes the consumer
  }
}

void PairReader::fill(Slot& slot, std::uint64_t index, WorkerState& state) {
  PairBlock& b = slot.block;
  b = PairBlock{};
  b.offset = index * block_size_;
  b.last = index + 1 == blocks_;
  b.length = b.last ? static_cast<std::size_t>(size_ - b.offset) : block_size_;
  const std::uint8_t* data[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    if (cancelled_.load(std::memory_order_relaxed)) return;
    // The last block is always read: only a read sees that a file grew.
    if (!b.last && is_hole(i, b.offset, b.length, state)) {
      data[i] = zeros_.get();
      continue;
    }
    const std::size_t asked = b.length + (b.last ? 1 : 0);
    const long long r = read_at(fd_[i], slot.buffer[i].get(), asked, b.offset);
    if (r != static_cast<long long>(b.length)) {
      b.failed_file = i + 1;
      b.error = r < 0 ? Errore::di_sistema(errno) : Errore{Causa::cambiato, 0};
      return;
    }
    data[i] = slot.buffer[i].get();
  }
  b.first = data[0];
  b.second = data[1];
  b.equal_prefix = data[0] == data[1] ? b.length : first_difference(data[0], data[1], b.length);
}

bool PairReader::is_hole(int which, std::uint64_t offset, std::size_t length, WorkerState& state) const {
  if (!state.holes[which]) return false;
  Extent& known = state.known[which];
  const std::uint64_t end = offset + length;
  if (offset >= known.start && end <= known.end) return known.hole;
  const int fd = fd_[which];
  const off_t data = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) {
    if (errno != ENXIO) {
      // No hole support here: every byte is read, as without holes.
      state.holes[which] = false;
      return false;
    }
    // No data from here to the end; unless the file is now shorter, when
    // the read is what must tell.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < end) return false;
    known = Extent{offset, static_cast<std::uint64_t>(st.st_size), true};
    return true;
  }
  const auto data_at = static_cast<std::uint64_t>(data);
  if (data_at >= end) {
    known = Extent{offset, data_at, true};
    return true;
  }
  const off_t hole = ::lseek(fd, data, SEEK_HOLE);
  if (hole < 0) {
    state.holes[which] = false;
    return false;
  }
  known = Extent{data_at, static_cast<std::uint64_t>(hole), false};
  return false;
}

}  // namespace pelvaro
