#pragma once
// A keyed digest of a stretch of bytes: the polynomial of its 7-byte words
// at a secret point, modulo 2^61 - 1. Two stretches that differ give the
// same digest with a chance below one in 10^13 for a stretch of 256 KiB,
// whatever the bytes, so long as whoever wrote them could not know the key.

#include <cstdint>
#include <span>

namespace pelvaro {

class Impronta {
 public:
  // A key drawn from the system's source of randomness.
  Impronta();
  explicit Impronta(std::uint64_t chiave);

  std::uint64_t di(std::span<const std::uint8_t> dati) const;

 private:
  std::uint64_t k_[4];  // the key and its powers 2..4
};

}  // namespace pelvaro
