#pragma once
// Two files of one size read by a pool of threads, ahead of the one that
// consumes them, and handed out block by block, strictly in order. A read
// takes a few blocks at once; worker w makes reads w, w + W, w + 2W... into
// two buffers of its own, so each thread writes into memory its core's cache
// already holds. A read without a difference needs no bytes kept: its
// buffer is free again at once, and the workers run far ahead; a read with
// one keeps its buffer until the consumer is past it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/errore.h"
#include "platform/file_system.h"
#include "platform/thread_pool.h"

namespace pelvaro {

// What the engine reads of each file at once, wherever it reads a pair.
inline constexpr std::size_t kByteLettura = 256 * 1024;
// Pairs smaller than this are read on the caller's thread: starting
// readers would cost more than the read.
inline constexpr std::uint64_t kMinimoLavoratori = 4 * kByteLettura;

// One block of the pair, as a worker left it.
struct PairBlock {
  std::uint64_t offset = 0;  // of its first byte in the files
  std::size_t length = 0;
  // Both hold `length` bytes; a range that is a hole in a file reads as
  // zeros. A block without a difference may come without its bytes: then
  // both point at the same zeros.
  const std::uint8_t* first = nullptr;
  const std::uint8_t* second = nullptr;
  // Bytes known equal from the start of the block: `length` when none differs.
  std::size_t equal_prefix = 0;
  // Where the block differs, as difference_bits gives it; nullptr for a
  // block without a difference, or whose bits were not found.
  const std::uint64_t* differ = nullptr;
  // With them, the first file's bytes where the block differs, in order.
  const std::uint8_t* differ_first = nullptr;
  std::size_t differences = 0;  // how many: the bits set in `differ`
  // The code slots of its differences, in order, when the settings asked
  // for them and the block has at most slot_limit differences.
  const std::uint8_t* slots = nullptr;
  std::size_t slot_bytes = 0;
  // 1 or 2: that file could not give this block (then nothing else counts).
  // As when the blocks are read one after the other, first file first: the
  // first block that a file fails to give fully is the one that tells.
  int failed_file = 0;
  // Causa::sistema with the errno of the read, or Causa::cambiato when the
  // file ended before its size.
  Errore error;
  bool last = false;  // the block that ends the files
  // Where both files are holes from this block on up to (a read boundary).
  // Past the block's end those bytes are zeros for the consumer to take:
  // no block of them is handed out, the next one begins there. 0 when unknown.
  std::uint64_t zeros_until = 0;
};

// Page-aligned memory for the readers' slots, kept from one pair to the
// next: fresh pages for every pair would cost more than reading a small one.
class ReadBuffers {
 public:
  // Buffer i, of at least n bytes; it stays while this object does, unless a
  // larger one is asked for under the same index.
  std::uint8_t* get(std::size_t i, std::size_t n);
  // The same for words of difference bits.
  std::uint64_t* bits(std::size_t i, std::size_t words);

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  std::vector<std::unique_ptr<std::uint8_t[], Free>> buffers_;
  std::vector<std::size_t> sizes_;
  // Left unset: the workers write a block's bits before anyone reads them,
  // and the pages of the words never used cost nothing.
  std::vector<std::unique_ptr<std::uint64_t[]>> bits_;
  std::vector<std::size_t> bit_words_;
};

class PairReader {
 public:
  struct Settings {
    std::size_t block_size = kByteLettura;
    unsigned blocks_per_read = 1;
    // 0: one per core available, as many as the size pays for: a thread
    // started for a few reads costs more than it gains.
    unsigned workers = 0;
    // Reads that hold data (not holes in both files) made ahead of the
    // consumer at most; 0: 64 per worker.
    unsigned reads_in_flight = 0;
    // Reads made ahead at most, holes or not; 0: enough for some gigabytes,
    // so the data past a long run of holes is read before the consumer is
    // there. Never fewer than reads_in_flight.
    unsigned slots = 0;
    // The readers write the code slots of every block with at most this
    // many differences, on their own cores; 0: none.
    std::size_t slot_limit = 0;
    // Where in the files the bytes read begin: the blocks' offsets count
    // from here, and so does `size`.
    std::uint64_t start = 0;
    // The blocks handed out from the end back to the start: block 0 holds
    // the last bytes, and the last block the first ones (it may be empty).
    // Holes are still not read, but no run of them is passed over at once.
    bool backward = false;
    // No thread of its own: next() reads on the caller's, one read at a
    // time, holes skipped all the same. Where no other core can read ahead,
    // or the pair is too small to pay for starting threads.
    bool on_caller = false;
  };
  static constexpr unsigned kMaxWorkers = 16;

  // Reads `size` bytes of both descriptors through fs (all three stay the
  // caller's and must outlive the reader; fs is called from the workers).
  // The last block reads exactly the bytes left: a file that grew is for
  // the caller to see. The slots are in `buffers` when given (which must
  // outlive the reader), else in memory of the reader's own.
  PairReader(ThreadPool& pool, FileSystem& fs, int fd1, int fd2, std::uint64_t size, Settings settings,
             ReadBuffers* buffers = nullptr);
  PairReader(const PairReader&) = delete;
  PairReader& operator=(const PairReader&) = delete;
  // Stops the workers; it returns once none touches the files any more.
  ~PairReader();

  // The next block in order, waiting for it at most `wait`; nullptr when it
  // is not ready yet, or when every block has been handed out. The block
  // handed out before is given back by this call; after one with
  // zeros_until, the next block is the one that begins there.
  const PairBlock* next(std::chrono::microseconds wait);
  bool done() const { return next_out_ == blocks_; }

  // Ends the reading at once: next() hands out nothing more.
  void cancel();

  // Zeros enough for any block.
  const std::uint8_t* zeros() const { return zeros_.get(); }
  // Threads reading; 0 on_caller.
  unsigned workers() const { return static_cast<unsigned>(tasks_.size()); }
  std::uint64_t blocks() const { return blocks_; }

 private:
  struct Slot;
  struct Extent {  // what a file holds over [start, end)
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool hole = false;
  };
  struct WorkerState {
    Extent known[2];
    bool holes[2] = {true, true};  // the file system answers SEEK_DATA
  };

  void work(unsigned worker);
  struct Made {
    bool lends = false;  // the blocks handed out point into the buffer
    bool data = false;   // something was read: not holes in both files
    std::uint64_t run_end = 0;  // the last block's zeros_until, as a read: 0 when none
  };
  struct Out {  // where a read's bytes and what is found in them go
    std::uint8_t* const* buffer;  // one per file
    std::uint64_t* bits;
    std::uint8_t* values;
    std::uint8_t* slots;  // the code slots made of them
  };
  Made fill(Slot& slot, std::uint64_t read, WorkerState& state, const Out& out);
  struct Span {
    std::uint64_t offset;
    std::size_t length;
  };
  Span block_span(std::uint64_t block) const;
  std::size_t begin_block(PairBlock& b, std::uint64_t block, std::uint64_t offset) const;
  void fill_one_by_one(Slot& slot, std::uint64_t first_block, std::size_t count, std::uint64_t offset,
                       std::uint8_t* const buffer[2]);
  void skip_to(std::uint64_t read);
  std::uint64_t past_holes(unsigned worker, std::uint64_t read) const;
  bool add_run(std::uint64_t first, std::uint64_t end);
  void release(std::uint64_t read);
  bool may_fill(unsigned worker, std::uint64_t read) const;
  void wake_workers();
  std::uint32_t workers_to_wake() const;
  void wake(std::uint32_t workers);
  bool is_hole(int which, std::uint64_t offset, std::size_t length, WorkerState& state) const;
  std::uint64_t reads_released() const;
  std::size_t bit_words() const { return block_size_ / 64 + 1; }  // a block's difference bits

  ReadBuffers own_buffers_;
  FileSystem& fs_;
  int fd_[2];
  std::uint64_t size_;
  std::uint64_t start_;  // in the files, of the first byte read
  bool backward_;
  bool on_caller_;
  WorkerState caller_state_;  // what next() knows of the holes, on_caller
  std::size_t block_size_;
  std::uint64_t per_read_;
  std::uint64_t blocks_;  // one more than the full ones: the last may be empty
  std::uint64_t reads_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::size_t slot_room_;  // a block's slots, in bytes
  std::uint64_t budget_;  // reads holding data made ahead at most
  std::uint64_t data_ahead_ = 0;  // reads holding data made and not yet released
  struct FreeZeros {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t, FreeZeros> zeros_;  // never written: costs no memory

  std::mutex mutex_;
  std::condition_variable ready_;  // the read awaited was made
  // One each: the slot a worker waits for was given back, or the reading ends.
  std::vector<std::condition_variable> room_;
  static constexpr std::uint64_t kNotWaiting = UINT64_MAX;
  std::vector<std::uint64_t> waiting_for_;  // the read each worker waits to have room for
  struct WorkerBuffers {
    std::uint8_t* buffer[2][2] = {};  // two pairs, one per file
    std::uint64_t* bits[2] = {};      // the difference bits of each pair's blocks
    std::uint8_t* values[2] = {};     // and the first file's bytes there
    std::uint8_t* slots[2] = {};      // and their code slots
    bool lent[2] = {false, false};    // a read handed out holds its bytes there
  };
  std::vector<WorkerBuffers> data_;
  std::uint64_t next_out_ = 0;     // first block not handed out
  // reads_released(), for workers that look before they sleep.
  std::atomic<std::uint64_t> released_{0};
  std::atomic<std::uint64_t> skip_before_{0};  // first read not skipped
  bool holding_ = false;           // the consumer holds block next_out_ - 1
  std::uint64_t skip_after_ = 0;   // the block held ends a run of holes: the next read
  // Reads [first, second) inside runs of holes of both files, known from
  // the read just before each: never handed out, so never made.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
  std::atomic<bool> cancelled_{false};
  std::vector<ThreadPool::Task> tasks_;  // last: they stop before the rest goes
};

}  // namespace pelvaro
