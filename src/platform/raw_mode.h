#pragma once
// Raw keyboard mode on a terminal for as long as it lives: keys one by one,
// no echo, Ctrl-C still a signal. The signal handlers learn of it, so a
// stop or a fatal signal puts the saved mode back too.

#include <termios.h>

namespace pelvaro {

class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode() { restore(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // False when the terminal refused it: nothing was changed.
  bool active() const { return active_; }
  // Puts the saved mode back; safe to call more than once.
  void restore();

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace pelvaro
