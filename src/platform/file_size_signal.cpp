/*
 * Sets SIGXFSZ to be ignored for the whole process, not one thread.
 */
#include "platform/file_size_signal.h"

#include <csignal>

namespace pelvaro {

void ignore_file_size_signal() {
  struct sigaction ignora {};
  ignora.sa_handler = SIG_IGN;
  sigemptyset(&ignora.sa_mask);
  ::sigaction(SIGXFSZ, &ignora, nullptr);
}

}  // namespace pelvaro
