#pragma once
// What a run no longer needs, let go on a thread of its own while the run
// goes on: giving tens of megabytes back to the system, or waiting for
// threads to end, takes milliseconds the run can spend on something else.

#include <thread>
#include <utility>

#include "platform/start_thread.h"

namespace pelvaro {

class BackgroundRelease {
 public:
  BackgroundRelease() = default;
  BackgroundRelease(const BackgroundRelease&) = delete;
  BackgroundRelease& operator=(const BackgroundRelease&) = delete;
  ~BackgroundRelease() { wait(); }

  // `object` is destroyed on the thread, after what was given before it.
  template <class T>
  void release(T object) {
    wait();
    thread_ = start_thread([gone = std::move(object)]() mutable { T end_here = std::move(gone); });
  }

  // Returns once everything given is gone.
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::jthread thread_;
};

}  // namespace pelvaro
