#pragma once
// What a run no longer needs, let go on a thread of the pool while the run
// goes on: giving tens of megabytes back to the system, or waiting for
// threads to end, takes milliseconds the run can spend on something else.

#include <memory>
#include <utility>

#include "platform/thread_pool.h"

namespace pelvaro {

class BackgroundRelease {
 public:
  explicit BackgroundRelease(ThreadPool& pool) : pool_(pool) {}
  BackgroundRelease(const BackgroundRelease&) = delete;
  BackgroundRelease& operator=(const BackgroundRelease&) = delete;
  ~BackgroundRelease() { wait(); }

  // `object` is destroyed on a thread of the pool (here when none can be
  // had), after what was given before it.
  template <class T>
  void release(T object) {
    wait();
    // Shared only because a job must be copyable: the one owner is moved
    // into the job, so the last reference goes where the job runs.
    auto gone = std::make_shared<T>(std::move(object));
    task_ = pool_.start([gone = std::move(gone)]() mutable { gone.reset(); });
  }

  // Returns once everything given is gone.
  void wait() { task_.join(); }

 private:
  ThreadPool& pool_;
  ThreadPool::Task task_;
};

}  // namespace pelvaro
