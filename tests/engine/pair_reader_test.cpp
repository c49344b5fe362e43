// The block reader: every byte of both files handed out once and in order,
// the first difference of each block, holes, errors and cancelling.

#include "engine/pair_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "support/fake_file_system.h"
#include "support/formato_codice.h"
#include "support/temp_dir.h"
#include "support/test_pool.h"

namespace pelvaro::test {
namespace {

using namespace std::chrono_literals;

// An open descriptor that closes itself.
class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Writes `bytes` at `offset`, leaving the rest of the file as it is (a hole
// when nothing was ever written there).
void write_at(const std::string& path, std::uint64_t offset, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

struct Seen {
  int failed_file = 0;
  Errore error;
  std::uint64_t failed_at = 0;
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;  // handed out before any failure
  int runs = 0;             // runs of holes passed over
};

// Takes every block and checks what must hold of each against the files'
// contents `a` and `b`: its bytes, or (a block that came without them) that
// the files agree there; its first difference, found byte by byte. A block
// that ends where a run of holes in both files begins is followed by the
// block past the run; the bytes between must be zeros in both.
Seen drain(PairReader& reader, const std::string& what, const std::string& a, const std::string& b,
           std::chrono::microseconds wait = 1s) {
  Seen seen;
  std::uint64_t expected_offset = 0;
  while (!reader.done()) {
    const PairBlock* k = reader.next(wait);
    if (k == nullptr) continue;  // not ready yet: ask again
    ++seen.count;
    if (k->failed_file != 0) {
      seen.failed_file = k->failed_file;
      seen.error = k->error;
      seen.failed_at = k->offset;
      break;
    }
    EXPECT_EQ(k->offset, expected_offset) << what;
    const std::string want1 = a.substr(k->offset, k->length), want2 = b.substr(k->offset, k->length);
    if (k->first == k->second) {
      EXPECT_TRUE(want1 == want2) << what << " a block without its bytes has a difference, at " << k->offset;
    } else {
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(k->first), k->length) == want1) << what << " at " << k->offset;
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(k->second), k->length) == want2) << what << " at " << k->offset;
    }
    std::size_t first_diff = k->length;
    for (std::size_t i = 0; i < k->length; ++i)
      if (want1[i] != want2[i]) {
        first_diff = i;
        break;
      }
    EXPECT_EQ(k->equal_prefix, first_diff) << what << " block at " << k->offset;
    if (k->differ != nullptr) {
      for (std::size_t i = 0; i < k->length; ++i)
        if (((k->differ[i / 64] >> (i % 64)) & 1) != static_cast<std::uint64_t>(want1[i] != want2[i])) {
          ADD_FAILURE() << what << " difference bit " << i << " of the block at " << k->offset;
          break;
        }
    }
    EXPECT_EQ(k->last, reader.done()) << what << " block at " << k->offset;
    expected_offset += k->length;
    seen.bytes = expected_offset;
    if (k->zeros_until > expected_offset) {
      EXPECT_EQ(k->first, k->second) << what << " a run of holes begins in a block read";
      EXPECT_TRUE(a.substr(expected_offset, k->zeros_until - expected_offset) ==
                  std::string(k->zeros_until - expected_offset, '\0'));
      EXPECT_TRUE(b.substr(expected_offset, k->zeros_until - expected_offset) ==
                  std::string(k->zeros_until - expected_offset, '\0'));
      expected_offset = k->zeros_until;
      ++seen.runs;
    }
  }
  if (seen.failed_file == 0) {
    EXPECT_EQ(expected_offset, a.size()) << what;
  }
  return seen;
}

struct RandomCase {
  std::size_t size;
  std::size_t block;
  unsigned per_read;
  unsigned workers;
  unsigned in_flight;
  unsigned slots;  // 0: as many as the reader takes by itself
};

TEST(PairReaderTest, RandomPairsComeBackWholeInOrderWithTheirFirstDifferences) {
  ScratchDir dir;
  std::mt19937_64 rng(14);
  const std::vector<RandomCase> cases = {
      {0, 4096, 1, 1, 0, 0},          {1, 4096, 2, 2, 0, 0},          {4095, 4096, 1, 3, 1, 1},
      {4096, 4096, 1, 2, 2, 2},       {4096, 4096, 2, 2, 2, 2},       {4097, 4096, 3, 4, 0, 0},
      {3 * 4096, 4096, 1, 8, 3, 3},   {3 * 4096, 4096, 3, 8, 3, 3},   {100'000, 4096, 1, 1, 1, 1},
      {100'000, 4096, 2, 15, 0, 15},  {100'000, 4096, 5, 3, 4, 4},    {1'000'003, 65536, 2, 4, 5, 5},
      {1'000'003, 65536, 3, 0, 0, 0}, {2 * 262144, 262144, 2, 0, 0, 0},
      // A ring of slots larger than the reads with data allowed ahead.
      {100'000, 4096, 1, 3, 2, 9},    {1'000'003, 4096, 2, 4, 1, 0},
  };
  for (const RandomCase& c : cases) {
    std::string a(c.size, '\0');
    for (auto& ch : a) ch = static_cast<char>(rng() & 0x3);
    std::string b = a;
    // Differences on both sides of every block edge, and some anywhere.
    for (std::size_t edge = c.block; edge < c.size; edge += c.block)
      for (std::size_t p : {edge - 1, edge}) b[p] ^= 0x40;
    for (int k = 0; k < 20 && c.size > 0; ++k) b[rng() % c.size] ^= 0x01;
    dir.write("a", a);
    dir.write("b", b);
    Fd fa(dir.file("a")), fb(dir.file("b"));
    PairReader reader(test_pool(), real_file_system(), fa.get(), fb.get(), c.size, {c.block, c.per_read, c.workers, c.in_flight, c.slots});
    const std::string what = "size " + std::to_string(c.size) + " block " + std::to_string(c.block) + " x " +
                             std::to_string(c.per_read) + " workers " + std::to_string(c.workers);
    EXPECT_EQ(reader.blocks(), c.size / c.block + 1) << what;
    const Seen seen = drain(reader, what, a, b);
    EXPECT_EQ(seen.failed_file, 0) << what;
    EXPECT_EQ(seen.count, reader.blocks()) << what;
    EXPECT_EQ(reader.next(0us), nullptr) << what;
  }
}

// The code slots the readers write of a block, against the format's own
// description; a block with more differences than the limit comes without.
TEST(PairReaderTest, TheCodeSlotsOfEveryBlockWithinTheLimitAreWrittenByTheReaders) {
  ScratchDir dir;
  std::mt19937_64 rng(5);
  const RandomCase cases[] = {{3 * 4096 + 17, 4096, 1, 3, 0, 0}, {100'000, 4096, 3, 4, 0, 0}, {50'000, 8192, 2, 1, 0, 0}};
  constexpr std::size_t kLimit = 1500;
  for (const RandomCase& c : cases) {
    std::string a(c.size, '\0');
    for (auto& ch : a) ch = static_cast<char>(rng());
    std::string b = a;
    // From none to every byte differing, block by block.
    for (std::size_t i = 0; i < c.size; ++i)
      if (rng() % 8 < (i / c.block) % 9) b[i] = static_cast<char>(a[i] ^ (1 + rng() % 255));
    dir.write("a", a);
    dir.write("b", b);
    Fd fa(dir.file("a")), fb(dir.file("b"));
    PairReader::Settings settings{c.block, c.per_read, c.workers, c.in_flight, c.slots};
    settings.slot_limit = kLimit;
    PairReader reader(test_pool(), real_file_system(), fa.get(), fb.get(), c.size, settings);
    const std::string what = "size " + std::to_string(c.size) + " block " + std::to_string(c.block);
    int made = 0, left = 0;
    while (!reader.done()) {
      const PairBlock* k = reader.next(1s);
      if (k == nullptr) continue;
      ASSERT_EQ(k->failed_file, 0) << what;
      std::string want;
      std::size_t count = 0;
      for (std::size_t i = k->offset; i < k->offset + k->length; ++i)
        if (a[i] != b[i]) {
          want += slot_record(static_cast<std::int64_t>(i) + 1, static_cast<std::uint8_t>(a[i]));
          ++count;
        }
      const std::string where = what + " block at " + std::to_string(k->offset);
      EXPECT_EQ(k->differences, count) << where;
      if (count == 0 || count > kLimit) {
        EXPECT_EQ(k->slots, nullptr) << where;
        EXPECT_EQ(k->slot_bytes, 0u) << where;
        left += count == 0 ? 0 : 1;
      } else {
        ASSERT_NE(k->slots, nullptr) << where;
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(k->slots), k->slot_bytes) == want) << where;
        ++made;
      }
    }
    EXPECT_GT(made, 0) << what;
    EXPECT_GT(left + made, 1) << what;
  }
}

// Any stretch of the files, handed out from its start or from its end, by
// threads or on the caller's: the blocks tile the stretch in that order,
// each with the files' bytes there and its differences.
TEST(PairReaderTest, AStretchOfTheFilesComesForwardOrBackwardWithItsDifferences) {
  ScratchDir dir;
  std::mt19937_64 rng(41);
  std::string a(300'000, '\0');
  for (auto& ch : a) ch = static_cast<char>(rng() & 0x3);
  std::string b = a;
  for (int k = 0; k < 200; ++k) b[rng() % b.size()] ^= 0x10;
  dir.write("a", a);
  dir.write("b", b);
  struct Way {
    std::uint64_t start, size;
    std::size_t block;
    unsigned per_read, workers;
    bool backward, on_caller;
  };
  const Way ways[] = {
      {0, 300'000, 4096, 1, 2, true, false},      {0, 300'000, 4096, 3, 3, true, false},
      {0, 300'000, 4096, 2, 1, true, true},       {12'345, 200'000, 4096, 2, 2, false, false},
      {12'345, 200'000, 4096, 2, 1, false, true}, {12'345, 200'000, 4096, 1, 4, true, false},
      {299'999, 1, 4096, 1, 1, true, true},       {100, 0, 4096, 1, 1, true, false},
      {5, 8191, 4096, 2, 2, true, true},          {5, 8192, 4096, 2, 2, true, false},
  };
  for (const Way& w : ways) {
    const std::string what = "start " + std::to_string(w.start) + " size " + std::to_string(w.size) +
                             (w.backward ? " backward" : " forward") + (w.on_caller ? " on the caller's" : "");
    Fd fa(dir.file("a")), fb(dir.file("b"));
    PairReader::Settings settings{w.block, w.per_read, w.workers};
    settings.start = w.start;
    settings.backward = w.backward;
    settings.on_caller = w.on_caller;
    PairReader reader(test_pool(), real_file_system(), fa.get(), fb.get(), w.size, settings);
    EXPECT_EQ(reader.blocks(), w.size / w.block + 1) << what;
    // Where the next block must begin (forward) or end (backward).
    std::uint64_t edge = w.backward ? w.size : 0;
    std::uint64_t count = 0;
    while (!reader.done()) {
      const PairBlock* k = reader.next(1s);
      if (k == nullptr) continue;
      ++count;
      ASSERT_EQ(k->failed_file, 0) << what;
      if (w.backward) {
        ASSERT_EQ(k->offset + k->length, edge) << what;
        edge = k->offset;
      } else {
        ASSERT_EQ(k->offset, edge) << what;
        edge += k->length;
      }
      const std::string want1 = a.substr(w.start + k->offset, k->length);
      const std::string want2 = b.substr(w.start + k->offset, k->length);
      std::size_t differences = 0, first = k->length;
      for (std::size_t i = 0; i < k->length; ++i)
        if (want1[i] != want2[i]) {
          if (differences++ == 0) first = i;
        }
      EXPECT_EQ(k->equal_prefix, first) << what << " block at " << k->offset;
      EXPECT_EQ(k->differences, differences) << what << " block at " << k->offset;
      if (differences > 0) {
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(k->first), k->length) == want1) << what;
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(k->second), k->length) == want2) << what;
      }
      EXPECT_EQ(k->last, reader.done()) << what;
    }
    EXPECT_EQ(edge, w.backward ? 0 : w.size) << what;
    EXPECT_EQ(count, reader.blocks()) << what;
  }
}

// With fewer threads to be had than workers asked for, the readers that
// could start read the whole pair; with none, the caller's thread does.
TEST(PairReaderTest, FewerThreadsThanAskedForReadTheSamePair) {
  ScratchDir dir;
  std::string a(300'000, 'x'), b = a;
  b[7] = 'y';
  b[299'999] = 'z';
  dir.write("a", a);
  dir.write("b", b);
  for (const std::size_t threads : {0u, 1u, 2u}) {
    ThreadPool pool(threads);
    Fd fa(dir.file("a")), fb(dir.file("b"));
    PairReader reader(pool, real_file_system(), fa.get(), fb.get(), a.size(), {4096, 2, 5, 0});
    EXPECT_EQ(reader.workers(), threads);
    const std::string what = std::to_string(threads) + " threads";
    const Seen seen = drain(reader, what, a, b);
    EXPECT_EQ(seen.failed_file, 0) << what;
    EXPECT_EQ(seen.count, reader.blocks()) << what;
  }
}

TEST(PairReaderTest, BlocksAskedForWithoutWaitingComeInOrderAllTheSame) {
  ScratchDir dir;
  std::string a(500'000, 'x'), b = a;
  b[123'456] = 'y';
  dir.write("a", a);
  dir.write("b", b);
  Fd fa(dir.file("a")), fb(dir.file("b"));
  PairReader reader(test_pool(), real_file_system(), fa.get(), fb.get(), a.size(), {4096, 2, 6, 4});
  const Seen seen = drain(reader, "no wait", a, b, 0us);
  EXPECT_EQ(seen.count, reader.blocks());
}

// Files with data at a few places and holes elsewhere.
struct HoleCase {
  const char* name;
  // Data regions of each file: offset, length, byte.
  std::vector<std::tuple<std::uint64_t, std::size_t, char>> first, second;
};

void PrintTo(const HoleCase& c, std::ostream* os) { *os << c.name; }

class HoleTest : public ::testing::TestWithParam<HoleCase> {};

constexpr std::uint64_t kSparseSize = 12ull << 20;
constexpr std::size_t kSparseBlock = 256 * 1024;

TEST_P(HoleTest, HolesReadAsZerosAgainstWhateverTheOtherFileHolds) {
  ScratchDir dir;
  const HoleCase& c = GetParam();
  std::string expected[2] = {std::string(kSparseSize, '\0'), std::string(kSparseSize, '\0')};
  const std::string name[2] = {dir.file("a"), dir.file("b")};
  for (int i = 0; i < 2; ++i) {
    write_at(name[i], 0, "");
    ASSERT_EQ(::truncate(name[i].c_str(), static_cast<off_t>(kSparseSize)), 0);
    for (const auto& [offset, length, byte] : i == 0 ? c.first : c.second) {
      write_at(name[i], offset, std::string(length, byte));
      expected[i].replace(offset, length, std::string(length, byte));
    }
  }
  struct Way {
    unsigned workers;  // and blocks a read
    unsigned in_flight;  // reads with data ahead; holes do not count
    unsigned slots;
    bool on_caller = false;
  };
  for (const Way& way : {Way{1, 0, 0}, Way{3, 0, 0}, Way{4, 0, 0}, Way{2, 1, 0}, Way{3, 2, 0}, Way{2, 1, 2},
                         Way{1, 0, 0, true}, Way{3, 0, 0, true}}) {
    Fd fa(name[0]), fb(name[1]);
    PairReader::Settings settings{kSparseBlock, way.workers, way.workers, way.in_flight, way.slots};
    settings.on_caller = way.on_caller;
    PairReader reader(test_pool(), real_file_system(), fa.get(), fb.get(), kSparseSize, settings);
    EXPECT_EQ(reader.workers(), way.on_caller ? 0u : way.workers);
    const Seen seen = drain(reader, c.name, expected[0], expected[1], 1s);
    EXPECT_EQ(seen.failed_file, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HoleTest,
    ::testing::Values(
        HoleCase{"SameHoles", {{0, 5000, 'a'}, {6 << 20, 300'000, 'b'}}, {{0, 5000, 'a'}, {6 << 20, 300'000, 'c'}}},
        HoleCase{"HoleAgainstZeroData", {{1 << 20, 1 << 20, '\0'}}, {}},
        HoleCase{"HoleAgainstDataOnBlockEdges",
                 {},
                 {{kSparseBlock - 1, 2, 'x'}, {(5 << 20) + 4096, 70'000, 'y'}, {kSparseSize - 10, 10, 'z'}}},
        HoleCase{"DataStraddlingHoles", {{(3 << 20) - 100, 200, 'p'}}, {{(3 << 20) + 50, 8192, 'p'}}},
        HoleCase{"AllHoles", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairReaderTest, BlocksInHolesOfBothFilesAreNeitherReadNorHandedOut) {
  ScratchDir dir;
  FakeFileSystem fs(dir.path());
  for (const char* n : {"a", "b"}) {
    write_at(dir.file(n), 0, "start");
    ASSERT_EQ(::truncate(dir.file(n).c_str(), 32 << 20), 0);
  }
  {
    Fd probe(dir.file("a"));
    if (::lseek(probe.get(), static_cast<off_t>(kSparseBlock), SEEK_DATA) >= 0 || errno != ENXIO)
      GTEST_SKIP() << "this file system shows no holes";
  }
  std::atomic<int> past_the_data{0};
  fs.prima_di_pread = [&](const std::string&, off_t offset) {
    if (offset >= static_cast<off_t>(2 * kSparseBlock)) ++past_the_data;
  };
  const int fa = fs.open("a", O_RDONLY | O_CLOEXEC), fb = fs.open("b", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  {
    PairReader reader(test_pool(), fs, fa, fb, 32 << 20, {kSparseBlock, 2, 2, 0});
    std::string zeros(32 << 20, '\0');
    std::string a = zeros;
    a.replace(0, 5, "start");
    const Seen seen = drain(reader, "holes", a, a);
    EXPECT_EQ(seen.failed_file, 0);
    EXPECT_EQ(seen.runs, 1);
    // The first read (data), the one where the holes begin and says where
    // they end, and the last, which ends the files.
    EXPECT_EQ(seen.count, 5u);
  }
  EXPECT_EQ(past_the_data.load(), 0) << "a block in the holes was read";
  ::close(fa);
  ::close(fb);
}

// The reads ahead count only those with data: the data past a long run of
// holes in both files is read while the consumer is still before the run.
// With `holes_late`, the reader of the holes looks at them only once the
// first read (data) is made and held by the consumer, which then counts for
// nothing ahead of itself.
void data_past_the_holes_is_read_early(bool holes_late) {
  ScratchDir dir;
  FakeFileSystem fs(dir.path());
  constexpr std::uint64_t kDopo = 16 << 20;
  const std::string tail(2 * kSparseBlock, 't');
  for (const char* n : {"a", "b"}) {
    write_at(dir.file(n), 0, std::string(kSparseBlock, 'h'));
    write_at(dir.file(n), kDopo, tail);
  }
  {
    Fd probe(dir.file("a"));
    if (::lseek(probe.get(), static_cast<off_t>(kSparseBlock), SEEK_DATA) != static_cast<off_t>(kDopo))
      GTEST_SKIP() << "this file system shows no holes";
  }
  std::mutex m;
  std::condition_variable cv;
  bool tail_read = false;
  bool first_held = false;
  std::thread::id first_reader;  // the worker of the first read, known by its pread at 0
  fs.prima_di_pread = [&](const std::string& nome, off_t offset) {
    std::lock_guard lock(m);
    if (nome == "a" && offset == 0) first_reader = std::this_thread::get_id();
    if (static_cast<std::uint64_t>(offset) < kDopo) return;
    tail_read = true;
    cv.notify_all();
  };
  if (holes_late) {
    // The other worker looks at the second file only after the first read of
    // data has been handed out; its look at the first file came before.
    fs.prima = [&](Chiamata chiamata, const std::string& nome, int) {
      if (chiamata != Chiamata::lseek || nome != "b") return;
      std::unique_lock lock(m);
      if (std::this_thread::get_id() != first_reader) cv.wait_for(lock, 10s, [&] { return first_held; });
    };
  }
  const int fa = fs.open("a", O_RDONLY | O_CLOEXEC), fb = fs.open("b", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  {
    // One read of data ahead at most, the consumer holding the first block.
    PairReader reader(test_pool(), fs, fa, fb, kDopo + tail.size(), {kSparseBlock, 1, 2, 1});
    ASSERT_NE(reader.next(10s), nullptr);
    std::unique_lock lock(m);
    first_held = true;
    cv.notify_all();
    EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return tail_read; })) << "the readers stopped at the holes";
  }
  ::close(fa);
  ::close(fb);
}

TEST(PairReaderTest, TheDataPastARunOfHolesIsReadBeforeTheConsumerGetsThere) {
  data_past_the_holes_is_read_early(false);
}

TEST(PairReaderTest, TheDataPastARunOfHolesIsReadEvenWhenTheHolesAreSeenAfterTheFirstReadIsHeld) {
  data_past_the_holes_is_read_early(true);
}

// Runs of holes seen differently by two readers, because data lands in the
// holes while they look: whatever they saw, the blocks keep coming in order,
// each where the one before it (or its run of holes) ended.
TEST(PairReaderTest, DataWrittenIntoTheHolesWhileReadNeverStopsTheBlocksComing) {
  ScratchDir dir;
  constexpr std::uint64_t kSize = 24 << 20;
  constexpr std::size_t kBlock = 4096;
  std::mt19937_64 rng(7);
  for (int round = 0; round < 6; ++round) {
    for (const char* n : {"a", "b"}) {
      ::unlink(dir.file(n).c_str());
      write_at(dir.file(n), 0, "x");
      ASSERT_EQ(::truncate(dir.file(n).c_str(), static_cast<off_t>(kSize)), 0);
      write_at(dir.file(n), kSize / 2, "y");
    }
    Fd fa(dir.file("a")), fb(dir.file("b"));
    std::atomic<bool> stop{false};
    std::thread writer([&, seed = rng()] {
      std::mt19937_64 r(seed);
      while (!stop.load()) {
        const std::uint64_t at = r() % (kSize - 10) / 4096 * 4096;
        write_at(dir.file(r() % 2 ? "a" : "b"), at, "z");
      }
    });
    {
      PairReader reader(test_pool(), real_file_system(), fa.get(), fb.get(), kSize, {kBlock, 1u + static_cast<unsigned>(round % 2), 2u + static_cast<unsigned>(round % 3), 1, 0});
      const auto deadline = std::chrono::steady_clock::now() + 60s;  // a hang, not a slow checker
      std::uint64_t expected = 0;
      bool late = false;
      while (!reader.done()) {
        if (std::chrono::steady_clock::now() > deadline) {
          late = true;
          break;
        }
        const PairBlock* k = reader.next(10ms);
        if (k == nullptr) continue;
        ASSERT_EQ(k->offset, expected) << "round " << round;
        expected = k->offset + k->length;
        if (k->zeros_until > expected) expected = k->zeros_until;
      }
      EXPECT_FALSE(late) << "round " << round << ": the blocks stopped coming at " << expected;
      if (!late) {
        EXPECT_EQ(expected, kSize) << "round " << round;
      }
    }
    stop = true;
    writer.join();
  }
}

struct ErrorCase {
  const char* name;
  std::size_t real_first, real_second;  // bytes the files hold
  std::uint64_t size;                   // bytes the reader expects
  int failed_file;  // 0: none, every byte of the size is handed out
  std::uint64_t failed_at;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ChangedSizeTest : public ::testing::TestWithParam<ErrorCase> {};

// A shorter file fails at the block where it shows; a longer one is read up
// to the size only, as its growth is for the caller to see.
TEST_P(ChangedSizeTest, AFileOfAnotherSizeFailsAtTheBlockWhereItShows) {
  ScratchDir dir;
  const ErrorCase& c = GetParam();
  dir.write("a", std::string(c.real_first, 'x'));
  dir.write("b", std::string(c.real_second, 'x'));
  for (const auto& [workers, per_read] : {std::pair{1u, 1u}, std::pair{4u, 1u}, std::pair{2u, 3u}}) {
    Fd fa(dir.file("a")), fb(dir.file("b"));
    PairReader reader(test_pool(), real_file_system(), fa.get(), fb.get(), c.size, {4096, per_read, workers, 0});
    const std::string content(c.size, 'x');
    const Seen seen = drain(reader, c.name, content, content);
    EXPECT_EQ(seen.failed_file, c.failed_file) << c.name;
    if (c.failed_file == 0) {
      EXPECT_EQ(seen.bytes, c.size) << c.name;
      continue;
    }
    EXPECT_EQ(seen.error, (Errore{Causa::cambiato, 0})) << c.name;
    EXPECT_EQ(seen.failed_at, c.failed_at) << c.name;
    EXPECT_EQ(seen.bytes, c.failed_at) << "every block before it was handed out";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedSizeTest,
    ::testing::Values(ErrorCase{"FirstShorter", 10'000, 20'000, 20'000, 1, 8192},
                      ErrorCase{"SecondShorter", 20'000, 10'000, 20'000, 2, 8192},
                      ErrorCase{"SecondShorterByOneInTheLastBlock", 20'000, 19'999, 20'000, 2, 16384},
                      ErrorCase{"FirstLongerReadUpToTheSize", 20'001, 20'000, 20'000, 0, 0},
                      ErrorCase{"SecondLongerOnABlockEdgeReadUpToTheSize", 8192, 8193, 8192, 0, 0},
                      ErrorCase{"BothShorterFirstTold", 100, 100, 5000, 1, 0},
                      ErrorCase{"SecondShortEarlierThanFirst", 15'000, 9'000, 20'000, 2, 8192},
                      ErrorCase{"EmptyExpectedButNotReadAsEmpty", 0, 1, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairReaderTest, AReadErrorComesWithItsErrnoAndFile) {
  ScratchDir dir;
  dir.write("a", "abc");
  ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0755), 0);
  for (int bad : {1, 2}) {
    Fd ok(dir.file("a")), directory(dir.file("d"));
    PairReader reader(test_pool(), real_file_system(), bad == 1 ? directory.get() : ok.get(), bad == 1 ? ok.get() : directory.get(), 3, {4096, 2, 2, 0});
    const Seen seen = drain(reader, "directory", "abc", "abc");
    EXPECT_EQ(seen.failed_file, bad);
    EXPECT_EQ(seen.error, Errore::di_sistema(EISDIR));
  }
}

TEST(PairReaderTest, CancellingEndsTheReadingAtOnce) {
  ScratchDir dir;
  const std::string data(8 << 20, 'q');
  dir.write("a", data);
  dir.write("b", data);
  Fd fa(dir.file("a")), fb(dir.file("b"));
  {
    PairReader reader(test_pool(), real_file_system(), fa.get(), fb.get(), data.size(), {4096, 2, 4, 8});
    ASSERT_NE(reader.next(1s), nullptr);
    reader.cancel();
    EXPECT_EQ(reader.next(1s), nullptr);
    EXPECT_FALSE(reader.done());
  }
  // Left without a block taken: the workers wait for room and must still stop.
  const auto start = std::chrono::steady_clock::now();
  { PairReader reader(test_pool(), real_file_system(), fa.get(), fb.get(), data.size(), {4096, 2, 8, 2}); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace pelvaro::test
