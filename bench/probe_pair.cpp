// Probe: how fast can two files be read and compared with N threads, each
// over its own contiguous range, by pread into page-aligned buffers?
//
//   probe_pair THREADS A B
//
// Prints "equal" or the first differing offset (0-based); exit status 0
// when equal, 1 when they differ, 2 on trouble.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = 256 * 1024;

// Loops because pread may return fewer bytes than asked. End of file counts as failure too, so a
// file that shrank after fstat is trouble, not a difference. The explicit offset lets the threads
// share one descriptor.
bool read_full(int fd, std::uint8_t* p, std::size_t n, std::uint64_t off) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(off + done));
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: probe_pair THREADS A B\n");
    return 2;
  }
  const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
  const int a = ::open(argv[2], O_RDONLY), b = ::open(argv[3], O_RDONLY);
  struct stat sa {}, sb {};
  if (a < 0 || b < 0 || ::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size) {
    std::fprintf(stderr, "probe_pair: cannot open the pair, or sizes differ\n");
    return 2;
  }
  const auto size = static_cast<std::uint64_t>(sa.st_size);
  // Lowest differing offset found so far; UINT64_MAX stands for no difference.
  std::atomic<std::uint64_t> first{UINT64_MAX};
  std::atomic<bool> trouble{false};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      // The last thread takes the remainder: 10 bytes over 3 threads give 0-3, 3-6 and 6-10. With
      // fewer bytes than threads, the earlier ranges are empty.
      const std::uint64_t from = size / threads * t, to = t + 1 == threads ? size : size / threads * (t + 1);
      auto* x = new (std::align_val_t{4096}) std::uint8_t[kBlock];
      auto* y = new (std::align_val_t{4096}) std::uint8_t[kBlock];
      // A block at or past a known difference cannot lower the result, so the thread stops there.
      // A stale relaxed load costs only extra reading.
      for (std::uint64_t off = from; off < to && off < first.load(std::memory_order_relaxed); off += kBlock) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, to - off));
        if (!read_full(a, x, n, off) || !read_full(b, y, n, off)) {
          trouble = true;
          break;
        }
        if (std::memcmp(x, y, n) != 0) {
          std::size_t i = 0;
          while (x[i] == y[i]) ++i;
          std::uint64_t seen = first.load();
          // Lowers first to the minimum across threads. A failed exchange reloads seen, and the
          // loop ends once another thread has stored a smaller or equal offset.
          while (off + i < seen && !first.compare_exchange_weak(seen, off + i)) {
          }
          break;
        }
      }
      ::operator delete[](x, std::align_val_t{4096});
      ::operator delete[](y, std::align_val_t{4096});
    });
  }
  for (auto& th : pool) th.join();
  // Tested before first, so a read error outweighs a difference found elsewhere.
  if (trouble) {
    std::fprintf(stderr, "probe_pair: read error\n");
    return 2;
  }
  if (first == UINT64_MAX) {
    std::puts("equal");
    return 0;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(first.load()));
  return 1;
}
