#include "applica/impronta.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <random>

namespace pelvaro {
namespace {

constexpr std::uint64_t kPrimo = (1ULL << 61) - 1;
constexpr std::uint64_t kMaschera56 = (1ULL << 56) - 1;

// a * b modulo kPrimo, for a below 2^62 and b below 2^61: congruent to it
// and below 2^61 + 8, reduced fully only where a digest ends.
std::uint64_t per(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
  const std::uint64_t s = (static_cast<std::uint64_t>(m) & kPrimo) + static_cast<std::uint64_t>(m >> 61);
  return (s & kPrimo) + (s >> 61);
}

// A word of up to seven bytes, plus one so that no word is zero: a stretch
// and the same stretch with zeros after it then have different polynomials.
std::uint64_t parola(const std::uint8_t* p, std::size_t n) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  return (w & kMaschera56) + 1;
}

}  // namespace

Impronta::Impronta() {
  std::uint64_t chiave = 0;
  try {
    std::random_device sorgente;
    while (chiave == 0) chiave = ((static_cast<std::uint64_t>(sorgente()) << 32) ^ sorgente()) % kPrimo;
  } catch (const std::exception&) {
    // No source of randomness (no descriptor left for it): the clock still
    // makes a key no file written beforehand can be made to fit.
    chiave = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) % kPrimo;
    if (chiave == 0) chiave = 1;
  }
  *this = Impronta(chiave);
}

Impronta::Impronta(std::uint64_t chiave) {
  k_[0] = chiave % kPrimo;
  for (int i = 1; i < 4; ++i) k_[i] = per(k_[i - 1], k_[0]) % kPrimo;
}

std::uint64_t Impronta::di(std::span<const std::uint8_t> dati) const {
  const std::uint8_t* p = dati.data();
  const std::size_t n = dati.size();
  // Four chains, each over every fourth word, are the same polynomial as
  // one chain over all of them, and do not wait on each other's multiplies.
  std::uint64_t a = 0, b = 0, c = 0, d = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 28) {
    std::uint64_t w[4];
    std::memcpy(w, p + i, 8);
    std::memcpy(w + 1, p + i + 7, 8);
    std::memcpy(w + 2, p + i + 14, 8);
    std::memcpy(w + 3, p + i + 21, 8);
    a = per(a, k_[3]) + (w[0] & kMaschera56) + 1;
    b = per(b, k_[3]) + (w[1] & kMaschera56) + 1;
    c = per(c, k_[3]) + (w[2] & kMaschera56) + 1;
    d = per(d, k_[3]) + (w[3] & kMaschera56) + 1;
  }
  std::uint64_t h = (per(a, k_[2]) + per(b, k_[1]) + per(c, k_[0]) + d) % kPrimo;
  for (; i < n; i += 7) h = per(h, k_[0]) + parola(p + i, n - i < 7 ? n - i : 7);
  // The length last: a stretch cut short is another polynomial even where
  // its words are alike.
  return (per(h % kPrimo, k_[0]) + n) % kPrimo;
}

}  // namespace pelvaro
