/*
 * Saves the terminal's settings before changing them; only when both calls succeed is the mode
 * active and published, and only then does restore act.
 */
#include "platform/raw_mode.h"

#include "platform/terminal_signals.h"

namespace pelvaro {

RawMode::RawMode(int fd) : fd_(fd) {
  if (tcgetattr(fd, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);  // ISIG stays: Ctrl-C still works
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  // With both 0, a read returns at once, even when no key waits.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
  active_ = true;
  publish_raw_mode(fd, saved_, raw);
}

void RawMode::restore() {
  if (!active_) return;
  withdraw_raw_mode();
  tcsetattr(fd_, TCSADRAIN, &saved_);
  active_ = false;
}

}  // namespace pelvaro
