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

  // `object` is destroyed on the thread, after what was given before it.
  template <class T>
  void release(T object) {
    wait();
    // Shared, as a job is copyable; the job's is the only owner, let go there.
    auto gone = std::make_shared<T>(std::move(object));
    // Moved into the job, so that no owner is left here to outlive it.
    if (pool_.reserve(1) == 1) task_ = pool_.start([gone = std::move(gone)]() mutable { gone.reset(); });
    // Else it goes here, as `gone` does.
  }

  // Returns once everything given is gone.
  void wait() { task_.join(); }

 private:
  ThreadPool& pool_;
  ThreadPool::Task task_;
};

}  // namespace pelvaro
