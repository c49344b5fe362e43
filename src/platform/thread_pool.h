#pragma once
// The one pool every thread of a program comes from. A thread it starts has
// every signal blocked from its first instruction, so every signal goes to
// the main thread: its handlers remove the temporary file it published with
// the signals held, which a thread that took the signal meanwhile would
// miss, and its waits for keys are what a resize must wake. A thread done
// with its job waits for the next one instead of ending: the readers of one
// pair after another, and the threads of a directory, cost one start each.
//
// A job may wait for other jobs as long as it likes: a job given when no
// thread is free gets a thread of its own, so none ever waits for a place.
// When no thread can be had at all (the pool's limit, or the system's),
// start() runs the job on the caller's thread before it returns: the one
// place where "no thread, do it here" is decided. A job that waits for its
// caller (a reader feeding it, a writer it drains) cannot run there, so its
// owner asks reserve() first and, given no thread, does the work in its own
// calls instead.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>

namespace pelvaro {

// The cores this process may run on (at least 1).
unsigned available_cores();

// While it lives this thread takes no signal (the synchronous faults aside).
class SignalsBlockedHere {
 public:
  SignalsBlockedHere();
  ~SignalsBlockedHere();
  SignalsBlockedHere(const SignalsBlockedHere&) = delete;
  SignalsBlockedHere& operator=(const SignalsBlockedHere&) = delete;

 private:
  sigset_t old_;
};

class ThreadPool {
  struct Done;

 public:
  // One job given to the pool: join() returns once it has run. A task that
  // goes joins first, as a thread of its own would.
  class [[nodiscard]] Task {
   public:
    Task() = default;
    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { join(); }

    bool joinable() const { return done_ != nullptr; }
    void join();

   private:
    friend class ThreadPool;
    explicit Task(std::shared_ptr<Done> done) : done_(std::move(done)) {}
    std::shared_ptr<Done> done_;
  };

  // At most `limit` threads: past it, as when the system gives no more, a
  // job that needs a new thread runs on the caller's.
  explicit ThreadPool(std::size_t limit = SIZE_MAX) : limit_(limit) {}
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Every task must have been joined: the threads end here.
  ~ThreadPool();

  // Runs `job` on a thread of the pool: a free one, else a new one; when
  // no thread can be had, here, before returning (the task is then done).
  // What the job holds is let go where it ran, before its task is done.
  Task start(std::function<void()> job);

  // Threads set aside for jobs that must run beside their caller, as they
  // wait for it: no other job takes them, so each start() of a reservation
  // has a thread, and none of its jobs ever runs on the caller's. Those not
  // started are given back when the reservation goes.
  class [[nodiscard]] Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation() { give_back(); }

    // Threads still set aside.
    std::size_t size() const { return left_; }
    // Runs `job` on one of them; there must be one left.
    Task start(std::function<void()> job);

   private:
    friend class ThreadPool;
    Reservation(ThreadPool& pool, std::size_t n) : pool_(&pool), left_(n) {}
    void give_back();
    ThreadPool* pool_ = nullptr;
    std::size_t left_ = 0;
  };

  // Sets aside `n` threads, as far as threads can be had: the reservation
  // holds 0 to n. Jobs that must all run at once ask first, and do with
  // fewer; given none, their owner does the work on its own thread.
  Reservation reserve(std::size_t n);

  // Threads started so far, busy or free.
  std::size_t threads() const;

 private:
  struct Done {
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
  };
  struct Job {
    std::function<void()> run;
    std::shared_ptr<Done> done;
  };
  void serve();

  void add_thread();  // under the lock
  // Under the lock: threads that will be free once the jobs given have one,
  // the reserved ones left out.
  std::size_t spare() const;

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable work_;  // a job was given, or the pool ends
  std::deque<Job> queue_;
  std::size_t free_ = 0;      // threads waiting for a job
  std::size_t starting_ = 0;  // threads made that have not begun to wait yet
  std::size_t reserved_ = 0;  // of the free and starting ones, set aside
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pelvaro
