#include "support/record.h"

namespace pelvaro::test {
namespace {

// Value of one digit character, or -1 for any other byte.
int valore_cifra(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 36;
  return -1;
}

}  // namespace

std::int64_t posizione_di(const Record& record) {
  std::int64_t posizione = 0;
  for (int k = 6; k >= 0; --k) {
    const int d = valore_cifra(record.byte[static_cast<std::size_t>(k)]);
    if (d < 0) return -1;
    posizione = posizione * 62 + d;
  }
  return posizione;
}

}  // namespace pelvaro::test
