#pragma once
// The keys typed on a file descriptor: read without blocking or waited for,
// escape sequences decoded (a lone Esc once kEscapeTimeMs have passed), and
// the end of the input noticed. Waiting wakes for a resize or a resume too
// (see terminal_signals.h), so the caller can follow them.

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace pelvaro {

// The monotonic clock, in seconds.
double monotonic_seconds();

class KeyReader {
 public:
  // decode false: the input is no terminal, each byte is a key and '\n' is
  // Enter (13).
  KeyReader(int fd, bool decode);

  // The next key decoded, if there is one.
  std::optional<int> take();
  bool has_key() const { return !keys_.empty(); }
  // Bytes that may still be the start of a sequence.
  bool has_pending() const { return !pending_.empty(); }
  bool ended() const { return ended_; }
  void set_ended() { ended_ = true; }

  // Takes in what is waiting, without blocking.
  void poll_now();
  // Whether a key waits, without blocking and without taking from the
  // input what has come (unless it finishes a sequence already begun): a
  // key looked for and not taken stays for whoever reads next.
  bool waiting();
  // One wait for input, a signal or the end of a lone Esc, and what came
  // decoded. about_to_block runs first when nothing is waiting yet.
  void wait(const std::function<void()>& about_to_block = {});

 private:
  void read_input();                 // at most one key of what is waiting, decoded
  void decode_pending(bool at_end);  // at_end: nothing more will follow
  int elapsed_ms() const;

  int fd_;
  bool decode_;
  bool ended_ = false;
  std::string pending_;  // received bytes not yet decoded
  double pending_since_ = 0;
  std::deque<int> keys_;
};

}  // namespace pelvaro
