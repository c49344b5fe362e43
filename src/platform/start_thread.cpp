/*
 * Blocks signals in the calling thread for the lifetime of an object, the destructor putting the
 * earlier mask back, and counts usable cores.
 */
#include "platform/start_thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace pelvaro {

SignalsBlockedHere::SignalsBlockedHere() {
  sigset_t all;
  sigfillset(&all);
  // A fault blocked is still fatal, but with no handler's report of it.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, &old_);
}

SignalsBlockedHere::~SignalsBlockedHere() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

unsigned available_cores() {
  unsigned n = std::thread::hardware_concurrency();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    // The smaller count wins: 16 cores and an affinity of 4 give 4. An n of 0 means the library
    // could not tell.
    if (allowed > 0 && (n == 0 || static_cast<unsigned>(allowed) < n)) n = static_cast<unsigned>(allowed);
  }
  return std::max(n, 1u);
}

}  // namespace pelvaro
