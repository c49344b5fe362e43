#include "platform/start_thread.h"

#include <pthread.h>

namespace pelvaro {

SignalsBlockedHere::SignalsBlockedHere() {
  sigset_t all;
  sigfillset(&all);
  // A fault blocked is still fatal, but with no handler's report of it.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, &old_);
}

SignalsBlockedHere::~SignalsBlockedHere() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace pelvaro
