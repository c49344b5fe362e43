/*
 * Hands jobs to threads that outlive them, starting a new one when no unreserved thread will be
 * free. Callers queue a job under the pool's mutex, a thread in serve() takes it off and runs it
 * unlocked, and a Done shared between job and task carries the news back to join(). Counters kept
 * under the same mutex tell who is free, starting or set aside.
 */
#include "platform/thread_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cassert>
#include <system_error>
#include <utility>

namespace pelvaro {

SignalsBlockedHere::SignalsBlockedHere() {
  sigset_t all;
  sigfillset(&all);
  // A fault blocked is still fatal, but with no handler's report of it.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, &old_);
}

SignalsBlockedHere::~SignalsBlockedHere() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

// The hardware count, lowered to the affinity mask: 8 cores with 2 allowed give 2. A count of 0
// means unknown, and then the mask alone decides.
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

ThreadPool::Task& ThreadPool::Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    join();
    done_ = std::move(other.done_);
  }
  return *this;
}

void ThreadPool::Task::join() {
  if (!done_) return;
  std::unique_lock lock(done_->mutex);
  done_->ran.wait(lock, [&] { return done_->done; });
  // Unlocked first, because the reset may destroy the very mutex this lock holds.
  lock.unlock();
  done_.reset();
}

ThreadPool::Task ThreadPool::start(std::function<void()> job) {
  auto done = std::make_shared<Done>();
  std::unique_lock lock(mutex_);
  if (spare() > 0) {
    queue_.push_back(Job{std::move(job), done});
    lock.unlock();
    work_.notify_one();
    return Task(std::move(done));
  }
  // The job is moved only after this succeeds, so the catch still has it whole to run.
  try {
    add_thread();
  } catch (const std::system_error&) {
    // No thread: the job runs here, and so does the letting go of what it holds.
    lock.unlock();
    job();
    job = nullptr;
    // Needs no lock: no other thread has seen this Done yet.
    done->done = true;
    return Task(std::move(done));
  }
  // No notify is needed: the new thread looks at the queue before it sleeps.
  queue_.push_back(Job{std::move(job), done});
  return Task(std::move(done));
}

std::size_t ThreadPool::spare() const {
  const std::size_t taken = queue_.size() + reserved_;
  // With 2 free, 1 starting, 1 queued and 1 reserved, 1 is spare. The comparison keeps the
  // unsigned difference from wrapping.
  return free_ + starting_ > taken ? free_ + starting_ - taken : 0;
}

void ThreadPool::add_thread() {
  if (threads_.size() >= limit_) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  // A new thread inherits the mask of the one that makes it.
  SignalsBlockedHere blocked;
  threads_.emplace_back([this] { serve(); });
  // The caller's lock holds serve() back until this is counted, so its decrement cannot come
  // first.
  ++starting_;
}

ThreadPool::Reservation ThreadPool::reserve(std::size_t n) {
  std::lock_guard lock(mutex_);
  while (spare() < n) {
    try {
      add_thread();
    } catch (const std::system_error&) {
      break;
    }
  }
  // Asked for 3 with 1 spare and room for one more thread, this gives 2.
  const std::size_t got = std::min(n, spare());
  reserved_ += got;
  return Reservation(*this, got);
}

ThreadPool::Reservation::Reservation(Reservation&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), left_(std::exchange(other.left_, 0)) {}

ThreadPool::Reservation& ThreadPool::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    give_back();
    pool_ = std::exchange(other.pool_, nullptr);
    left_ = std::exchange(other.left_, 0);
  }
  return *this;
}

ThreadPool::Task ThreadPool::Reservation::start(std::function<void()> job) {
  assert(pool_ != nullptr && left_ > 0);
  auto done = std::make_shared<Done>();
  {
    std::lock_guard lock(pool_->mutex_);
    // One reservation becomes one queued job under a single lock, so spare() does not change and
    // no other job can slip in.
    --pool_->reserved_;
    --left_;
    pool_->queue_.push_back(Job{std::move(job), done});
  }
  pool_->work_.notify_one();
  return Task(std::move(done));
}

void ThreadPool::Reservation::give_back() {
  if (pool_ == nullptr || left_ == 0) return;
  std::lock_guard lock(pool_->mutex_);
  pool_->reserved_ -= left_;
  left_ = 0;
}

std::size_t ThreadPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void ThreadPool::serve() {
  std::unique_lock lock(mutex_);
  --starting_;
  ++free_;
  for (;;) {
    work_.wait(lock, [&] { return ending_ || !queue_.empty(); });
    --free_;
    // Reached only with the queue empty, so jobs still queued at the end are run first.
    if (queue_.empty()) return;  // ending
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job.run();
    job.run = nullptr;  // what the job holds goes before it is said done
    lock.lock();
    // Free again before anyone learns the job is done: a job given next
    // finds this thread, not a new one.
    ++free_;
    {
      std::lock_guard done(job.done->mutex);
      job.done->done = true;
    }
    job.done->ran.notify_all();
  }
}

ThreadPool::~ThreadPool() {
  {
    // Set under the lock, so a thread about to sleep cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

}  // namespace pelvaro
