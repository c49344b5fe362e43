#pragma once
// Turns the bytes a terminal sends into PC key codes. Pure: the caller owns
// the bytes and the clock, so the timing rule for a lone Esc is testable.

#include <cstddef>
#include <string_view>
#include <vector>

namespace pelvaro {

// How long an Esc waits for the rest of a sequence before it counts as the
// Esc key itself.
inline constexpr int kEscapeTimeMs = 50;

struct DecodedKeys {
  std::vector<int> keys;      // PC codes; an extended key is 0 then its scan code
  std::size_t consumed = 0;   // bytes from the front that produced `keys`
  bool need_more = false;     // the bytes after `consumed` start an unfinished sequence
};

// Decodes as many keys as the pending bytes hold. `ms_since_first` is the age
// of the first pending byte; only a sequence starting there can time out.
DecodedKeys decode_keys(std::string_view pending, int ms_since_first);

}  // namespace pelvaro
