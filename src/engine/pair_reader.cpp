#include "engine/pair_reader.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "code/blocco.h"
#include "engine/first_difference.h"
#include "engine/slot_blocco.h"

namespace pelvaro {
namespace {

// Page-aligned: the kernel copies into such buffers several times faster.
constexpr std::align_val_t kAlignment{4096};
// Slots by default: a slot costs a few hundred bytes, and this many let
// the readers go past some gigabytes of holes while the consumer is behind.
constexpr std::uint64_t kSlots = 8192;
// Reads a pair must have per worker before one more is started.
constexpr std::uint64_t kReadsPerWorker = 16;


}  // namespace

void ReadBuffers::Free::operator()(std::uint8_t* p) const { ::operator delete[](p, kAlignment); }

std::uint8_t* ReadBuffers::get(std::size_t i, std::size_t n) {
  if (i >= buffers_.size()) {
    buffers_.resize(i + 1);
    sizes_.resize(i + 1, 0);
  }
  if (sizes_[i] < n) {
    buffers_[i].reset(new (kAlignment) std::uint8_t[n]);
    sizes_[i] = n;
  }
  return buffers_[i].get();
}

std::uint64_t* ReadBuffers::bits(std::size_t i, std::size_t words) {
  if (i >= bits_.size()) {
    bits_.resize(i + 1);
    bit_words_.resize(i + 1, 0);
  }
  if (bit_words_[i] < words) {
    bits_[i].reset(new std::uint64_t[words]);
    bit_words_[i] = words;
  }
  return bits_[i].get();
}

struct PairReader::Slot {
  std::vector<PairBlock> blocks;  // those of the read it holds
  std::uint64_t read = 0;
  bool ready = false;
  int lent = -1;         // the buffer pair of its worker it holds bytes in
  bool counted = false;  // in data_ahead_: its read holds data
};

void PairReader::FreeZeros::operator()(std::uint8_t* p) const { std::free(p); }

PairReader::PairReader(ThreadPool& pool, FileSystem& fs, int fd1, int fd2, std::uint64_t size, Settings settings,
                       ReadBuffers* buffers)
    : fs_(fs),
      fd_{fd1, fd2},
      size_(size),
      start_(settings.start),
      backward_(settings.backward),
      on_caller_(settings.on_caller),
      block_size_(std::max<std::size_t>(settings.block_size, 1)),
      per_read_(std::max(settings.blocks_per_read, 1u)),
      slot_room_(settings.slot_limit * kByteSlot) {
  blocks_ = size_ / block_size_ + 1;
  reads_ = (blocks_ + per_read_ - 1) / per_read_;
  unsigned workers = settings.workers;
  if (workers == 0)
    workers = static_cast<unsigned>(std::min<std::uint64_t>(available_cores(), std::max<std::uint64_t>(2, reads_ / kReadsPerWorker)));
  workers = on_caller_ ? 1 : static_cast<unsigned>(std::min<std::uint64_t>({workers, kMaxWorkers, reads_}));
  // With fewer threads to be had, fewer workers; with none, this thread
  // reads (a worker waits for room the caller makes, so it cannot run here).
  ThreadPool::Reservation threads;
  if (!on_caller_) {
    threads = pool.reserve(workers);
    workers = static_cast<unsigned>(threads.size());
    if (workers == 0) {
      on_caller_ = true;
      workers = 1;
    }
  }
  budget_ = settings.reads_in_flight == 0 ? 64 * workers : settings.reads_in_flight;
  // A multiple of the workers: each slot is only ever one worker's.
  std::uint64_t in_flight = std::max<std::uint64_t>(settings.slots == 0 ? kSlots : settings.slots, budget_);
  in_flight = on_caller_ ? 1 : (in_flight + workers - 1) / workers * workers;
  const std::size_t read_size = block_size_ * per_read_;

  // A calloc this large maps pages that read as zeros and are never touched.
  zeros_.reset(static_cast<std::uint8_t*>(std::calloc(read_size + 1, 1)));
  if (!zeros_) throw std::bad_alloc();
  ReadBuffers& memory = buffers != nullptr ? *buffers : own_buffers_;
  for (std::uint64_t i = 0; i < std::clamp<std::uint64_t>(in_flight, 1, reads_); ++i) {
    auto slot = std::make_unique<Slot>();
    slot->blocks.resize(per_read_);
    slots_.push_back(std::move(slot));
  }
  data_.resize(workers);
  for (unsigned w = 0; w < workers; ++w)
    for (std::size_t d = 0; d < 2; ++d) {
      for (std::size_t f = 0; f < 2; ++f) data_[w].buffer[d][f] = memory.get((w * 2 + d) * 2 + f, read_size + 1);
      data_[w].bits[d] = memory.bits(w * 2 + d, per_read_ * bit_words());
      data_[w].values[d] = memory.get(4 * kMaxWorkers + w * 2 + d, read_size);
      if (slot_room_ > 0) data_[w].slots[d] = memory.get(6 * kMaxWorkers + w * 2 + d, per_read_ * slot_room_);
    }
  for (int fd : fd_) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  room_ = std::vector<std::condition_variable>(workers);
  waiting_for_.assign(workers, kNotWaiting);
  if (on_caller_) return;
  tasks_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) tasks_.push_back(threads.start([this, i] { work(i); }));
}

PairReader::~PairReader() {
  cancel();
  tasks_.clear();  // joins
}

void PairReader::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_.store(true, std::memory_order_relaxed);
  }
  ready_.notify_all();
  for (auto& room : room_) room.notify_all();
}

// Goes on from `read`, past a run of holes (under the lock, the consumer
// holding nothing): the reads before it are released, and none of them is
// handed out.
void PairReader::skip_to(std::uint64_t read) {
  for (std::uint64_t r = next_out_ / per_read_; r < read && r < next_out_ / per_read_ + slots_.size(); ++r)
    release(r);
  next_out_ = std::min(read * per_read_, blocks_);
  skip_before_.store(read, std::memory_order_release);
  released_.store(reads_released(), std::memory_order_release);
  std::erase_if(runs_, [&](const auto& run) { return run.second <= read; });
}

// Adds the run of reads [first, end) (under the lock), unless it ends inside
// a run known already or one ends inside it: the consumer, sent past one of
// them, would then wait for a read passed over for the other. Runs that
// end together, or apart, are safe together.
bool PairReader::add_run(std::uint64_t first, std::uint64_t end) {
  for (const auto& [f, e] : runs_)
    if (e != end && ((f <= end && end < e) || (first <= e && e < end))) return false;
  runs_.emplace_back(first, end);
  return true;
}

// The first read of this worker past the run of holes `read` is in, or 0
// when it is in none (under the lock).
std::uint64_t PairReader::past_holes(unsigned worker, std::uint64_t read) const {
  for (const auto& [first, end] : runs_)
    if (read >= first && read < end) {
      const auto workers = static_cast<std::uint64_t>(room_.size());
      return end + (worker + workers - end % workers) % workers;
    }
  return 0;
}

// A read the consumer is past (under the lock): the bytes it holds go back
// to its worker, and it no longer counts as made ahead. Once only.
void PairReader::release(std::uint64_t read) {
  Slot& slot = *slots_[read % slots_.size()];
  if (slot.read != read) return;
  if (slot.counted) {
    slot.counted = false;
    --data_ahead_;
  }
  if (slot.lent < 0) return;
  data_[read % room_.size()].lent[slot.lent] = false;
  slot.lent = -1;
}

// Whether the worker may go on now (under the lock): its read is in a run
// of holes, to be passed over; or a slot is free for it, few enough reads
// with data are ahead, and a buffer pair no read handed out still holds. The read next in line always fits the
// budget, so holes never keep the consumer waiting.
bool PairReader::may_fill(unsigned worker, std::uint64_t read) const {
  if (cancelled_.load(std::memory_order_relaxed) || past_holes(worker, read) != 0) return true;
  const std::uint64_t released = reads_released();
  // The read the consumer holds or awaits is not ahead of it: counted, it
  // would stop the readers at a run of holes until the consumer moves on.
  const Slot& at = *slots_[released % slots_.size()];
  const std::uint64_t ahead = data_ahead_ - (at.read == released && at.counted ? 1 : 0);
  const WorkerBuffers& mine = data_[worker];
  return read < released + slots_.size() && (read < released + budget_ || ahead < budget_) &&
         !(mine.lent[0] && mine.lent[1]);
}

// Each waiting worker that may go on now is woken (under the lock), and no other.
void PairReader::wake_workers() { wake(workers_to_wake()); }

// The waiting workers that may go on now, one bit each (under the lock).
std::uint32_t PairReader::workers_to_wake() const {
  std::uint32_t workers = 0;
  for (unsigned w = 0; w < room_.size(); ++w)
    if (waiting_for_[w] != kNotWaiting && may_fill(w, waiting_for_[w])) workers |= std::uint32_t{1} << w;
  return workers;
}

// Under the lock or not: a worker woken checks again under it.
void PairReader::wake(std::uint32_t workers) {
  for (; workers != 0; workers &= workers - 1) room_[static_cast<unsigned>(__builtin_ctz(workers))].notify_one();
}

// Reads whose every block was handed out and given back.
std::uint64_t PairReader::reads_released() const { return (next_out_ - (holding_ ? 1 : 0)) / per_read_; }

const PairBlock* PairReader::next(std::chrono::microseconds wait) {
  // Workers a read given back lets go on are woken once the lock is let go,
  // so that they do not wake only to wait for it; or before a wait here,
  // as the read awaited may be theirs.
  struct Wake {
    PairReader& reader;
    std::uint32_t workers = 0;
    ~Wake() { reader.wake(workers); }
  } later{*this};
  std::unique_lock lock(mutex_);
  if (holding_) {
    holding_ = false;
    if (next_out_ % per_read_ == 0) {
      released_.store(reads_released(), std::memory_order_release);
      release(next_out_ / per_read_ - 1);
      if (skip_after_ != 0) skip_to(skip_after_);
      skip_after_ = 0;
      later.workers = workers_to_wake();
    }
  }
  if (next_out_ == blocks_ || cancelled_.load(std::memory_order_relaxed)) return nullptr;
  const std::uint64_t read = next_out_ / per_read_;
  Slot& slot = *slots_[read % slots_.size()];
  if (on_caller_ && !(slot.ready && slot.read == read)) {
    // The read before is given back: its buffers are free again.
    WorkerBuffers& mine = data_[0];
    fill(slot, read, caller_state_, Out{mine.buffer[0], mine.bits[0], mine.values[0], mine.slots[0]});
    if (cancelled_.load(std::memory_order_relaxed)) return nullptr;
    slot.read = read;
    slot.ready = true;
  }
  const auto ready = [&] { return (slot.ready && slot.read == read) || cancelled_.load(std::memory_order_relaxed); };
  if (!ready()) {
    wake(later.workers);
    later.workers = 0;
  }
  const bool got = ready_.wait_for(lock, wait, ready);
  if (!got || cancelled_.load(std::memory_order_relaxed)) return nullptr;
  const PairBlock* block = &slot.blocks[next_out_ % per_read_];
  ++next_out_;
  holding_ = true;
  // Only the last block of a read says where a run of holes ends.
  if (block->zeros_until > block->offset + block->length)
    skip_after_ = block->zeros_until / (block_size_ * per_read_);
  if (next_out_ % per_read_ == 0 || next_out_ == blocks_) slot.ready = false;
  return block;
}

void PairReader::work(unsigned worker) {
  WorkerState state;
  const auto workers = static_cast<std::uint64_t>(room_.size());
  const std::uint64_t in_flight = slots_.size();
  WorkerBuffers& mine = data_[worker];
  std::uint64_t read = worker;
  while (read < reads_) {
    // Reads skipped over by the consumer are not made.
    if (const std::uint64_t skip = skip_before_.load(std::memory_order_acquire); read < skip) {
      read += (skip - read + workers - 1) / workers * workers;
      continue;
    }
    int pair = 0;
    {
      std::unique_lock lock(mutex_);
      const auto can_go = [&] { return may_fill(worker, read); };
      if (!can_go()) {
        waiting_for_[worker] = read;
        room_[worker].wait(lock, can_go);
        waiting_for_[worker] = kNotWaiting;
      }
      if (cancelled_.load(std::memory_order_relaxed)) return;
      if (read < skip_before_.load(std::memory_order_acquire)) continue;
      if (const std::uint64_t past = past_holes(worker, read); past != 0) {
        read = past;
        continue;
      }
      pair = mine.lent[0] ? 1 : 0;
    }
    Slot& slot = *slots_[read % in_flight];
    const Made made =
        fill(slot, read, state, Out{mine.buffer[pair], mine.bits[pair], mine.values[pair], mine.slots[pair]});
    std::lock_guard lock(mutex_);
    slot.read = read;
    slot.ready = true;
    // A read skipped meanwhile is never handed out: nothing to keep for it.
    const bool kept = read >= skip_before_.load(std::memory_order_relaxed);
    slot.lent = made.lends && kept ? pair : -1;
    if (slot.lent >= 0) mine.lent[pair] = true;
    slot.counted = made.data && kept;
    if (slot.counted) ++data_ahead_;
    if (made.run_end != 0) {
      // A run of holes begins here: no worker makes the reads inside it.
      // A run that would not agree with one known already is left out, and
      // the consumer is not sent past it either: it takes these reads.
      if (kept && add_run(read + 1, made.run_end)) {
        wake_workers();
      } else {
        slot.blocks[static_cast<std::size_t>(std::min(per_read_, blocks_ - read * per_read_)) - 1].zeros_until = 0;
      }
    }
    if (read == next_out_ / per_read_) ready_.notify_one();  // only the read awaited wakes the consumer
    read += workers;
  }
}

PairReader::Made PairReader::fill(Slot& slot, std::uint64_t read, WorkerState& state, const Out& out) {
  std::uint8_t* const* buffer = out.buffer;
  const std::uint64_t first_block = read * per_read_;
  const std::size_t count = static_cast<std::size_t>(std::min(per_read_, blocks_ - first_block));
  // The bytes of the read's blocks, one stretch of the files either way.
  const Span low = block_span(backward_ ? first_block + count - 1 : first_block);
  const Span high = block_span(backward_ ? first_block : first_block + count - 1);
  const std::uint64_t offset = low.offset;
  const auto length = static_cast<std::size_t>(high.offset + high.length - low.offset);
  const std::uint8_t* data[2] = {nullptr, nullptr};
  std::uint64_t zeros_until = UINT64_MAX;
  // Bytes each file gave: where it came short tells which block failed.
  std::size_t got[2] = {length, length};
  for (int i = 0; i < 2; ++i) {
    if (cancelled_.load(std::memory_order_relaxed)) return {};
    if (is_hole(i, start_ + offset, length, state)) {
      data[i] = zeros_.get();
      zeros_until = std::min(zeros_until, state.known[i].end - start_);
      continue;
    }
    const long long r = read_all_at(fs_, fd_[i], buffer[i], length, start_ + offset);
    if (r < 0) {
      // Which block failed, and how, only reads of one block each can tell.
      fill_one_by_one(slot, first_block, count, offset, buffer);
      return {true, true};
    }
    got[i] = static_cast<std::size_t>(r);
    data[i] = buffer[i];
  }
  bool differs = false;
  for (std::size_t k = 0; k < count; ++k) {
    PairBlock& b = slot.blocks[k];
    const std::size_t from = begin_block(b, first_block + k, offset);
    const std::size_t to = from + b.length;
    for (int i = 0; i < 2; ++i) {
      // Short of this block's end.
      if (got[i] < to) {
        b.failed_file = i + 1;
        b.error = Errore{Causa::cambiato, 0};
        break;
      }
    }
    if (b.failed_file != 0) return {true, true};  // no block after it is handed out
    b.first = data[0] == zeros_.get() ? data[0] : data[0] + from;
    b.second = data[1] == zeros_.get() ? data[1] : data[1] + from;
    b.equal_prefix = b.first == b.second ? b.length : first_difference(b.first, b.second, b.length);
    if (b.equal_prefix < b.length) {
      // Found here, on the readers' cores, the differences cost the
      // consumer no look at the bytes that agree.
      std::uint64_t* mine = out.bits + k * bit_words();
      difference_bits(b.first, b.second, b.length, mine);
      std::uint8_t* values = out.values + from;
      std::size_t j = 0;
      const std::uint8_t* first = b.first;
      for_each_difference_bit(mine, 0, b.length, [&](std::size_t i) { values[j++] = first[i]; });
      b.differ = mine;
      b.differ_first = values;
      b.differences = j;
      if (slot_room_ > 0 && j * kByteSlot <= slot_room_) {
        std::uint8_t* slots = out.slots + k * slot_room_;
        b.slot_bytes = scrivi_slot_blocco(b.offset, mine, values, b.length, slots);
        b.slots = slots;
      }
      differs = true;
    }
  }
  if (!differs) {
    // Nothing to keep: equal bytes can be read as zeros as well.
    for (std::size_t k = 0; k < count; ++k) slot.blocks[k].first = slot.blocks[k].second = zeros_.get();
  }
  if (!backward_ && data[0] == zeros_.get() && data[1] == zeros_.get()) {
    // Up to a read boundary, and never into the last read: the last block
    // is always handed out, as it tells the consumer the files end.
    const std::uint64_t read_size = block_size_ * per_read_;
    const std::uint64_t limit = (reads_ - 1) * read_size;
    const std::uint64_t until = std::min(zeros_until, limit) / read_size * read_size;
    if (until > offset + length) {
      slot.blocks[count - 1].zeros_until = until;
      return {differs, false, until / read_size};
    }
  }
  return {differs, data[0] != zeros_.get() || data[1] != zeros_.get()};
}

void PairReader::fill_one_by_one(Slot& slot, std::uint64_t first_block, std::size_t count, std::uint64_t offset,
                                 std::uint8_t* const buffer[2]) {
  for (std::size_t k = 0; k < count; ++k) {
    PairBlock& b = slot.blocks[k];
    const std::size_t from = begin_block(b, first_block + k, offset);
    for (int i = 0; i < 2; ++i) {
      const long long r = read_all_at(fs_, fd_[i], buffer[i] + from, b.length, start_ + b.offset);
      if (r != static_cast<long long>(b.length)) {
        b.failed_file = i + 1;
        b.error = r < 0 ? Errore::di_sistema(errno) : Errore{Causa::cambiato, 0};
        return;
      }
    }
    b.first = buffer[0] + from;
    b.second = buffer[1] + from;
    b.equal_prefix = first_difference(b.first, b.second, b.length);
  }
}

// Block `block` as yet unread, in a read that begins at `offset`; where its
// bytes go in the read's buffers.
std::size_t PairReader::begin_block(PairBlock& b, std::uint64_t block, std::uint64_t offset) const {
  const Span span = block_span(block);
  b = PairBlock{};
  b.offset = span.offset;
  b.length = span.length;
  b.last = block + 1 == blocks_;
  return static_cast<std::size_t>(span.offset - offset);
}

// Where block `block` lies in the bytes read, as the consumer counts it.
PairReader::Span PairReader::block_span(std::uint64_t block) const {
  if (!backward_) {
    const std::uint64_t offset = block * block_size_;
    return {offset, static_cast<std::size_t>(std::min<std::uint64_t>(size_ - offset, block_size_))};
  }
  const std::uint64_t end = size_ - std::min(size_, block * block_size_);
  const std::uint64_t offset = end - std::min<std::uint64_t>(end, block_size_);
  return {offset, static_cast<std::size_t>(end - offset)};
}

bool PairReader::is_hole(int which, std::uint64_t offset, std::size_t length, WorkerState& state) const {
  if (!state.holes[which]) return false;
  Extent& known = state.known[which];
  const std::uint64_t end = offset + length;
  if (offset >= known.start && end <= known.end) return known.hole;
  const int fd = fd_[which];
  const off_t data = fs_.lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) {
    if (errno != ENXIO) {
      // No hole support here: every byte is read, as without holes.
      state.holes[which] = false;
      return false;
    }
    // No data from here to the end; unless the file is now shorter, when
    // the read is what must tell.
    struct stat st {};
    if (fs_.fstat(fd, st) != 0 || static_cast<std::uint64_t>(st.st_size) < end) return false;
    known = Extent{offset, static_cast<std::uint64_t>(st.st_size), true};
    return true;
  }
  const auto data_at = static_cast<std::uint64_t>(data);
  if (data_at >= end) {
    known = Extent{offset, data_at, true};
    return true;
  }
  const off_t hole = fs_.lseek(fd, data, SEEK_HOLE);
  if (hole < 0) {
    state.holes[which] = false;
    return false;
  }
  known = Extent{data_at, static_cast<std::uint64_t>(hole), false};
  return false;
}

}  // namespace pelvaro
