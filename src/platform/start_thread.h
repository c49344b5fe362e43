#pragma once
// Threads that never take a signal. Every signal of the process goes to the
// main thread: its handlers remove the temporary file it published with the
// signals held, which a thread that took the signal meanwhile would miss, and
// its waits for keys are what a resize must wake.

#include <csignal>
#include <thread>
#include <utility>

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

// std::jthread(f, args...), its thread started with every signal blocked:
// a new thread inherits the mask of the one that made it.
template <class F, class... Args>
std::jthread start_thread(F&& f, Args&&... args) {
  SignalsBlockedHere blocked;
  return std::jthread(std::forward<F>(f), std::forward<Args>(args)...);
}

}  // namespace pelvaro
