// Signals go to the main thread only: no thread the program starts takes
// one, so what the main thread holds back stays held back, and a handler
// always runs where the temporary file was published.

#include "platform/thread_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/ahead_comparer.h"
#include "engine/background_release.h"
#include "platform/atomic_file.h"
#include "platform/background_writer.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"
#include "engine/pair_reader.h"
#include "support/fake_file_system.h"
#include "support/temp_dir.h"
#include "support/test_pool.h"

namespace pelvaro::test {
namespace {

using namespace std::chrono_literals;

std::atomic<int> g_handled{0};
std::atomic<pid_t> g_handled_on{0};

void on_signal(int) {
  g_handled_on = gettid();
  ++g_handled;
}

bool blocked_here(int sig) {
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

TEST(ThreadPoolTest, ItsThreadsTakeNoSignalAndTheCallersMaskStays) {
  ASSERT_FALSE(blocked_here(SIGTERM));
  std::vector<int> blocked_there;
  ThreadPool pool;
  pool.start([&] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGABRT, SIGTSTP, SIGCONT,
                    SIGWINCH}) {
      if (blocked_here(sig)) blocked_there.push_back(sig);
    }
    if (blocked_here(SIGRTMIN)) blocked_there.push_back(0);
    if (blocked_here(SIGSEGV)) blocked_there.push_back(-SIGSEGV);
  }).join();
  EXPECT_EQ(blocked_there, (std::vector<int>{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                             SIGABRT, SIGTSTP, SIGCONT, SIGWINCH, 0}));
  EXPECT_FALSE(blocked_here(SIGTERM));
  EXPECT_FALSE(blocked_here(SIGUSR2));
}

// What owns threads, alive while the signal is sent.
struct Owner {
  const char* name;
  std::function<std::shared_ptr<void>(const std::string& dir)> make;
};

// A megabyte pair, read four kilobytes at a time and never consumed: the
// readers stay, waiting for room.
std::shared_ptr<void> pair_reader(const std::string& dir) {
  struct Held {
    FileDescriptor a, b;
    std::unique_ptr<PairReader> reader;
  };
  auto held = std::make_shared<Held>();
  const std::string name = dir + "/grande";
  FileDescriptor out(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  const std::vector<char> bytes(1 << 20, 'x');
  EXPECT_EQ(::write(out.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  held->a = FileDescriptor(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  held->b = FileDescriptor(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  PairReader::Settings s;
  s.block_size = 4096;
  s.workers = 3;
  s.reads_in_flight = 2;
  held->reader = std::make_unique<PairReader>(test_pool(), real_file_system(), held->a.get(), held->b.get(), bytes.size(), s);
  return held;
}

std::shared_ptr<void> ahead_comparer(const std::string& dir) {
  AheadComparer::Settings s;
  s.workers = 3;
  s.code_directory = dir;
  return std::make_shared<AheadComparer>(test_pool(), real_file_system(), dir + "/", dir + "/", std::vector<std::string>{}, s);
}

std::shared_ptr<void> background_writer(const std::string& dir) {
  struct Held {
    explicit Held(const std::string& dir) : files(dir), file(files) {}
    FakeFileSystem files;
    AtomicFile file;
    std::unique_ptr<BackgroundWriter> writer;
  };
  auto held = std::make_shared<Held>(dir);
  EXPECT_EQ(held->file.open("codice"), Errore{});
  held->writer = std::make_unique<BackgroundWriter>(test_pool(), held->file);
  return held;
}

// Something let go on a thread of its own, which waits meanwhile.
std::shared_ptr<void> background_release(const std::string&) {
  struct Held {
    Held() : release(test_pool()) {}
    ~Held() {
      {
        std::lock_guard lock(m);
        go = true;
      }
      cv.notify_all();
      release.wait();
    }
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    const std::thread::id here = std::this_thread::get_id();
    BackgroundRelease release;
  };
  auto held = std::make_shared<Held>();
  struct Waits {
    Held* h;
    Waits(Waits&& o) noexcept : h(std::exchange(o.h, nullptr)) {}
    explicit Waits(Held* held) : h(held) {}
    ~Waits() {
      // Let go here when no thread could be had: nobody else would end the wait.
      if (h == nullptr || std::this_thread::get_id() == h->here) return;
      std::unique_lock lock(h->m);
      h->cv.wait(lock, [&] { return h->go; });
    }
  };
  held->release.release(Waits(held.get()));
  return held;
}

// A signal sent to the process while its main thread holds it back must
// wait for the main thread: had any other thread taken it, a handler would
// run while the main thread is between creating a file and publishing it.
// A real-time signal, as the program's handlers may have taken the others.
TEST(ThreadPoolTest, ASignalHeldBackByTheMainThreadWaitsForIt) {
  const int sig = SIGRTMIN;
  struct sigaction ours {};
  struct sigaction previous {};
  ours.sa_handler = on_signal;
  sigemptyset(&ours.sa_mask);
  ASSERT_EQ(sigaction(sig, &ours, &previous), 0);
  const std::vector<Owner> owners = {
      {"the readers of a pair", pair_reader},
      {"the threads that compare pairs ahead", ahead_comparer},
      {"the writer of a code file", background_writer},
      {"what a run lets go of", background_release},
  };
  for (const Owner& owner : owners) {
    ScratchDir d;
    g_handled = 0;
    g_handled_on = 0;
    const std::shared_ptr<void> threads = owner.make(d.path());
    sigset_t held, old;
    sigemptyset(&held);
    sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &old);
    ASSERT_EQ(kill(getpid(), sig), 0);
    // Time for another thread to take it, if one could.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(g_handled.load(), 0) << owner.name << ": taken on thread " << g_handled_on.load();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    for (int i = 0; i < 2000 && g_handled.load() == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(g_handled.load(), 1) << owner.name;
    EXPECT_EQ(g_handled_on.load(), gettid()) << owner.name;
  }
  sigaction(sig, &previous, nullptr);
}

TEST(ThreadPoolTest, AMachineHasAtLeastOneCoreAndNoMoreThanItReports) {
  const unsigned n = available_cores();
  EXPECT_GE(n, 1u);
  if (std::thread::hardware_concurrency() > 0) {
    EXPECT_LE(n, std::thread::hardware_concurrency());
  }
}

// A thread done with its job takes the next one; a job given while every
// thread is busy gets one of its own, so jobs that wait for each other all run.
TEST(ThreadPoolTest, AFreeThreadTakesTheNextJobAndABusyPoolStartsAnother) {
  ThreadPool pool;
  std::thread::id first, second;
  pool.start([&] { first = std::this_thread::get_id(); }).join();
  pool.start([&] { second = std::this_thread::get_id(); }).join();
  EXPECT_EQ(first, second) << "the thread of the first job took the second";
  EXPECT_EQ(pool.threads(), 1u);

  // Each job waits for the ones after it: with fewer threads than jobs none would end.
  constexpr int kJobs = 5;
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  std::vector<ThreadPool::Task> tasks;
  for (int j = 0; j < kJobs; ++j) {
    tasks.push_back(pool.start([&] {
      std::unique_lock lock(m);
      ++started;
      cv.notify_all();
      cv.wait(lock, [&] { return started == kJobs; });
    }));
  }
  for (ThreadPool::Task& t : tasks) t.join();
  EXPECT_EQ(started, kJobs);
  EXPECT_EQ(pool.threads(), static_cast<std::size_t>(kJobs));
}

TEST(ThreadPoolTest, ATaskThatGoesWaitsForItsJob) {
  ThreadPool pool;
  std::atomic<bool> ran{false};
  {
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    ThreadPool::Task t = pool.start([&] {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return go; });
      ran = true;
    });
    EXPECT_TRUE(t.joinable());
    {
      std::lock_guard lock(m);
      go = true;
    }
    cv.notify_all();
  }  // joins here, before m and cv go
  EXPECT_TRUE(ran.load());
  ThreadPool::Task none;
  EXPECT_FALSE(none.joinable());
  none.join();  // nothing to wait for
}

// Past its threads, or the system's, a job that needs a new thread runs on
// the caller's, and what it holds goes there before start() returns; a
// reservation's threads are taken by nothing else, so its jobs, which wait
// for their caller, always run beside it.
TEST(ThreadPoolTest, PastItsThreadsAJobRunsHereAndReservedThreadsStayForTheirJobs) {
  ThreadPool pool(2);
  {
    ThreadPool::Reservation none_asked = pool.reserve(0);
    EXPECT_EQ(none_asked.size(), 0u);
    ThreadPool::Reservation all = pool.reserve(5);
    EXPECT_EQ(all.size(), 2u) << "as many as can be had";
    EXPECT_EQ(pool.reserve(1).size(), 0u) << "reserved threads are not reserved twice";
  }
  EXPECT_EQ(pool.reserve(1).size(), 1u) << "a reservation that goes gives its threads back";

  std::mutex m;
  std::condition_variable cv;
  bool go = false;
  int waiting = 0;
  const auto waits = [&] {
    std::unique_lock lock(m);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
  };
  ThreadPool::Reservation one = pool.reserve(1);
  ASSERT_EQ(one.size(), 1u);
  ThreadPool::Task a = pool.start(waits);  // the other thread, not the reserved one

  // No thread is left for a plain job: it runs here, and lets go here.
  struct Held {
    std::thread::id* gone_on;
    ~Held() {
      if (gone_on != nullptr) *gone_on = std::this_thread::get_id();
    }
  };
  std::thread::id ran_on, gone_on;
  auto held = std::make_shared<Held>(Held{&gone_on});
  ThreadPool::Task here = pool.start([&ran_on, held = std::move(held)] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(gone_on, std::this_thread::get_id()) << "what the job held is gone when start() returns";
  EXPECT_TRUE(here.joinable());
  here.join();

  // The reserved thread is still there for a job that waits for this one.
  ThreadPool::Task b = one.start(waits);
  EXPECT_EQ(one.size(), 0u);
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return waiting == 2; });
    go = true;
  }
  cv.notify_all();
  a.join();
  b.join();
  EXPECT_EQ(pool.threads(), 2u);
  int ran = 0;
  pool.start([&] { ++ran; }).join();
  EXPECT_EQ(ran, 1) << "a thread done with its job takes the next";
  EXPECT_EQ(pool.threads(), 2u);
}

}  // namespace
}  // namespace pelvaro::test
