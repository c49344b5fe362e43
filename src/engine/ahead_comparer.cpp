#include "engine/ahead_comparer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <utility>


namespace pelvaro {
namespace {


// Descriptors the rest of the run may want at once: its own files, the
// terminal, a pool of readers' copies, and room to spare.
constexpr std::size_t kDescriptorsKept = 64;

constexpr auto kLongestWait = std::chrono::milliseconds(20);

}  // namespace

std::size_t AheadComparer::window_for_descriptors(std::size_t wanted) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  const auto soft = static_cast<std::size_t>(limit.rlim_cur);
  if (soft <= kDescriptorsKept) return 0;
  return std::min(wanted, (soft - kDescriptorsKept) / 3);
}

AheadComparer::AheadComparer(ThreadPool& pool, FileSystem& fs, std::string prefix1, std::string prefix2, std::vector<std::string> names,
                             Settings settings)
    : fs_(fs),
      prefix1_(std::move(prefix1)),
      prefix2_(std::move(prefix2)),
      names_(std::move(names)),
      settings_(std::move(settings)),
      slots_(std::max<std::size_t>(settings_.window, 1)) {
  // A worker waits for the caller to take what it compared, so it cannot
  // run on the caller's thread: with no thread to be had, none, and the
  // caller compares every pair itself.
  ThreadPool::Reservation threads = pool.reserve(std::max(settings_.workers, 1u));
  tasks_.reserve(threads.size());
  while (threads.size() > 0) tasks_.push_back(threads.start([this] { work(); }));
}

AheadComparer::~AheadComparer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  tasks_.clear();
}

void AheadComparer::work() {
  std::vector<std::uint8_t> one;
  std::vector<std::uint8_t> two;
  std::vector<FileDescriptor> closing;
  std::unique_lock lock(mutex_);
  for (;;) {
    ++sleeping_;
    room_.wait(lock, [&] {
      return stopping_ || (next_job_ < names_.size() && next_job_ < next_take_ + slots_.size());
    });
    --sleeping_;
    if (stopping_) return;
    const std::size_t i = next_job_++;
    Slot& slot = slots_[i % slots_.size()];
    slot.index = i;
    slot.state = Stato::working;
    closing.swap(to_close_);
    lock.unlock();
    closing.clear();
    std::optional<EqualPair> found = compare(i, one, two);
    lock.lock();
    // The caller may have passed the pair over meanwhile, and the slot gone
    // to a pair further on.
    if (slot.index != i || slot.state != Stato::working) continue;
    if (found) {
      slot.result = std::move(*found);
      slot.state = Stato::equal;
    } else {
      slot.state = Stato::other;
    }
    done_.notify_all();
  }
}

std::optional<EqualPair> AheadComparer::take(std::size_t i) {
  std::optional<EqualPair> taken;
  std::unique_lock lock(mutex_);
  next_take_ = std::max(next_take_, i + 1);
  if (next_job_ <= i) {
    next_job_ = i + 1;  // none started it: the caller does it, the workers go on past it
  } else {
    Slot& slot = slots_[i % slots_.size()];
    if (slot.index == i) {
      // A worker stuck on a slow file is not waited for long: the caller
      // reads the pair itself, and may take Esc in between.
      done_.wait_for(lock, kLongestWait, [&] { return slot.state != Stato::working; });
      if (slot.state == Stato::equal) taken = std::move(slot.result);
      slot.state = Stato::free;
      slot.result = EqualPair{};
    }
  }
  // The workers are woken once half the window is free, not at every
  // pair: each wake-up costs the caller a system call.
  const bool wake = sleeping_ > 0 && next_job_ + slots_.size() / 2 <= next_take_ + slots_.size();
  lock.unlock();
  if (wake) room_.notify_all();
  return taken;
}

void AheadComparer::dispose(FileDescriptor fd) {
  if (!fd.valid()) return;
  std::lock_guard lock(mutex_);
  to_close_.push_back(std::move(fd));
}

std::optional<EqualPair> AheadComparer::compare(std::size_t i, std::vector<std::uint8_t>& one,
                                                std::vector<std::uint8_t>& two) {
  // As the files are opened for a comparison: a FIFO cannot hang the open.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  struct stat before1 {}, before2 {}, after {};
  const FileDescriptor f1(fs_.open(prefix1_ + names_[i], kFlags));
  if (!f1.valid() || fs_.fstat(f1.get(), before1) != 0 || !S_ISREG(before1.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(before1.st_size);
  // An empty size may be a file that gives bytes all the same (most of
  // /proc): the caller's open reads it for what it holds.
  if (size == 0 || size > settings_.max_size) return std::nullopt;
  const FileDescriptor f2(fs_.open(prefix2_ + names_[i], kFlags));
  if (!f2.valid() || fs_.fstat(f2.get(), before2) != 0 || !S_ISREG(before2.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(before2.st_size) != size) return std::nullopt;
  const auto n = static_cast<std::size_t>(size);
  one.resize(n);
  two.resize(n);
  const auto whole = static_cast<long long>(n);
  if (read_all_at(fs_, f1.get(), one.data(), n, 0) != whole || read_all_at(fs_, f2.get(), two.data(), n, 0) != whole) {
    return std::nullopt;
  }
  if (n > 0 && std::memcmp(one.data(), two.data(), n) != 0) return std::nullopt;
  EqualPair pair{state_from(before1), state_from(before2), {}};
  if (fs_.fstat(f1.get(), after) != 0 || state_from(after) != pair.first) return std::nullopt;
  if (fs_.fstat(f2.get(), after) != 0 || state_from(after) != pair.second) return std::nullopt;
  pair.code = make_code();
  return pair;
}

FileDescriptor AheadComparer::make_code() {
  const std::vector<std::uint8_t>& content = settings_.code_content;
  if (content.empty()) return {};
  {
    std::lock_guard lock(mutex_);
    if (unnamed_refused_) return {};
  }
  FileDescriptor fd(fs_.open(settings_.code_directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      std::lock_guard lock(mutex_);
      unnamed_refused_ = true;
    }
    return {};
  }
  if (write_all(fs_, fd.get(), content.data(), content.size()) != 0) return {};
  return fd;
}

}  // namespace pelvaro
