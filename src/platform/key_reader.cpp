#include "platform/key_reader.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/key_decoder.h"
#include "platform/terminal_signals.h"

namespace pelvaro {

double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

KeyReader::KeyReader(int fd, bool decode) : fd_(fd), decode_(decode) {}

std::optional<int> KeyReader::take() {
  if (keys_.empty()) return std::nullopt;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

int KeyReader::elapsed_ms() const { return static_cast<int>((monotonic_seconds() - pending_since_) * 1000); }

// At the end the age passed is the full kEscapeTimeMs, so an unfinished sequence at the front
// gives up at least one byte and the loop finishes. Otherwise one pass is enough, and the rest
// stays for a later call.
void KeyReader::decode_pending(bool at_end) {
  while (!pending_.empty()) {
    const DecodedKeys d = decode_keys(pending_, at_end ? kEscapeTimeMs : elapsed_ms());
    keys_.insert(keys_.end(), d.keys.begin(), d.keys.end());
    pending_.erase(0, d.consumed);
    if (!at_end) {
      // What is left came with the latest read.
      if (d.consumed > 0 && !pending_.empty()) pending_since_ = monotonic_seconds();
      return;
    }
  }
}

// A byte a read, and none once a key is whole: what was typed or piped
// after it stays in the terminal or the pipe, for a later pass or question
// to take, or for whoever reads it after this program ends.
void KeyReader::read_input() {
  const std::size_t keys_before = keys_.size();
  for (;;) {
    char byte = 0;
    const ssize_t n = read(fd_, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      ended_ = true;
      decode_pending(true);
      return;
    }
    if (!decode_) {
      const auto key = static_cast<unsigned char>(byte);
      keys_.push_back(key == '\n' ? 13 : key);
      return;
    }
    if (pending_.empty()) pending_since_ = monotonic_seconds();
    pending_.push_back(byte);
    decode_pending(false);
    if (keys_.size() > keys_before || pending_.empty()) return;
    // The start of a sequence: the rest of it, as far as it has come.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & POLLNVAL) != 0) return;
  }
}

void KeyReader::poll_now() {
  if (ended_) return;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    if (p.revents & POLLNVAL) {
      ended_ = true;
    } else {
      read_input();
    }
  } else if (!pending_.empty()) {
    decode_pending(false);  // a lone Esc may have waited long enough
  }
}

bool KeyReader::waiting() {
  if (has_key() || ended_) return has_key();
  if (pending_.empty()) {
    int ready = 0;
    if (ioctl(fd_, FIONREAD, &ready) == 0) return ready > 0;
  }
  poll_now();
  return has_key() || has_pending();
}

void KeyReader::wait(const std::function<void()>& about_to_block) {
  pollfd p{fd_, POLLIN, 0};
  int ready = poll(&p, 1, 0);
  if (ready == 0) {
    if (about_to_block) about_to_block();
    // An Esc 20 ms old leaves 30 ms to wait. The floor of 0 matters because poll takes a negative
    // timeout as endless.
    const int timeout = pending_.empty() ? -1 : std::max(0, kEscapeTimeMs - elapsed_ms());
    ready = wait_for_input_or_redraw(p, timeout);
  }
  if (ready < 0) {
    if (errno != EINTR) ended_ = true;
    return;  // a signal: the caller follows it
  }
  if (ready == 0) {
    decode_pending(false);
  } else if (p.revents & POLLNVAL) {
    ended_ = true;
  } else {
    read_input();
  }
}

}  // namespace pelvaro
