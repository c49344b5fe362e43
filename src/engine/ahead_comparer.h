#pragma once
// Pairs of small files compared by a few threads ahead of the one that goes
// through them in order, so that it finds most of them done. An equal pair
// also gets its code file ready, unnamed and already written, for the caller
// to name once it reaches the pair: a pair never reached leaves nothing.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/pair_reader.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/thread_pool.h"

namespace pelvaro {

// A pair found equal: both files as they were before and after it was read.
struct EqualPair {
  FileState first;
  FileState second;
  // An unnamed file holding Settings::code_content; invalid when none was asked
  // for or none could be made.
  FileDescriptor code;
};

class AheadComparer {
 public:
  struct Settings {
    unsigned workers = 2;
    std::size_t window = 64;              // pairs ahead of the caller at most
    std::uint64_t max_size = kByteLettura;  // larger pairs are the caller's
    std::string code_directory = ".";     // where the unnamed code files are made
    std::vector<std::uint8_t> code_content;  // empty: none made
  };

  // Pair i is prefix1 + names[i] with prefix2 + names[i]; fs is called from
  // the workers and must outlive the comparer.
  AheadComparer(ThreadPool& pool, FileSystem& fs, std::string prefix1, std::string prefix2, std::vector<std::string> names,
                Settings settings);
  AheadComparer(const AheadComparer&) = delete;
  AheadComparer& operator=(const AheadComparer&) = delete;
  // Stops the workers; whatever they made and nobody took goes with them.
  ~AheadComparer();

  // Pair i, when a worker found it equal; nothing when it did not (the pair
  // differs, is large, a file could not be read, changed, or no worker got
  // to it in time: the caller then does it all itself). While a worker is at
  // the pair, waits for it. i grows from call to call; the pairs passed over
  // are dropped.
  std::optional<EqualPair> take(std::size_t i);

  // A descriptor the caller is done with, closed by a worker.
  void dispose(FileDescriptor fd);

  // Pairs that may be compared ahead with the descriptors this process may
  // still open: each holds up to three for a while.
  static std::size_t window_for_descriptors(std::size_t wanted);

 private:
  enum class Stato { free, working, equal, other };
  struct Slot {
    std::size_t index = 0;
    Stato state = Stato::free;
    EqualPair result;
  };
  void work();
  std::optional<EqualPair> compare(std::size_t i, std::vector<std::uint8_t>& one, std::vector<std::uint8_t>& two);
  FileDescriptor make_code();

  FileSystem& fs_;
  const std::string prefix1_;
  const std::string prefix2_;
  const std::vector<std::string> names_;
  const Settings settings_;

  std::mutex mutex_;
  std::condition_variable room_;  // a pair may be started
  std::condition_variable done_;  // a pair was finished
  std::vector<Slot> slots_;       // pair i in slot i % window
  std::size_t next_job_ = 0;      // the first pair no worker has started
  std::size_t next_take_ = 0;     // the first pair the caller has not asked for
  unsigned sleeping_ = 0;         // workers waiting for room
  std::vector<FileDescriptor> to_close_;
  bool stopping_ = false;
  bool unnamed_refused_ = false;  // the file system makes no unnamed files
  std::vector<ThreadPool::Task> tasks_;  // last: they stop before the rest goes
};

}  // namespace pelvaro
