/*
 * Turns offsets and positions into the text the viewer shows, and what the user types back into a
 * position. The formatters take any 64-bit number; the parser picks the base from the prefix,
 * accumulates the digits with an overflow check, and tests the range by the rule of that base:
 * offsets from 0, positions from 1.
 */
#include "vedi/posizione.h"

#include <algorithm>
#include <limits>

#include "code/cifra62.h"
#include "platform/lingua.h"

namespace pelvaro {
namespace {

constexpr std::size_t kCifreCodice = 7;

// Hexadecimal digits in either case; base 62 tells 'a' from 'A'.
int cifra(char c, int base) {
  auto b = static_cast<std::uint8_t>(c);
  // Lower-case letters come first in base 62 (jU is 19 * 62 + 56 = 1234), so 'A' must become 'a'
  // to count as 10.
  if (base == 16 && b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b - 'A' + 'a');
  const int v = cifra62(b);
  return v < base ? v : -1;
}

}  // namespace

std::string con_punti(std::uint64_t n) {
  std::string cifre = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < cifre.size(); ++i) {
    // A dot goes where the digits left are a multiple of three: in 4301, before the 3.
    if (i > 0 && (cifre.size() - i) % 3 == 0) out += '.';
    out += cifre[i];
  }
  return out;
}

std::string esadecimale(std::uint64_t n) {
  std::string out;
  // Runs at least once, so 0 gives "0x0".
  do {
    out += "0123456789ABCDEF"[n % 16];
    n /= 16;
  } while (n != 0);
  std::reverse(out.begin(), out.end());
  return "0x" + out;
}

std::string base62(std::uint64_t n) {
  std::string out;
  do {
    out += kCifre62[n % 62];
    n /= 62;
  } while (n != 0);
  std::reverse(out.begin(), out.end());
  return out;
}

PosizioneLetta leggi_posizione(std::string_view testo, std::uint64_t limite) {
  while (!testo.empty() && testo.front() == ' ') testo.remove_prefix(1);
  while (!testo.empty() && testo.back() == ' ') testo.remove_suffix(1);
  int base = 10;
  // A bare "0x" stays decimal and fails on its 'x'.
  if (testo.size() > 2 && testo[0] == '0' && (testo[1] == 'x' || testo[1] == 'X')) {
    base = 16;
    testo.remove_prefix(2);
  } else if (!testo.empty() && testo[0] == '-') {
    base = 62;
    testo.remove_prefix(1);
    if (testo.size() > kCifreCodice) return {std::nullopt, tr("pi\x97 di sette cifre in base 62")};
  }
  if (testo.empty()) return {std::nullopt, tr("manca la posizione")};
  constexpr std::uint64_t kMassimo = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  bool oltre = false;  // too big for any file: reported as past the end
  for (const char c : testo) {
    const int d = cifra(c, base);
    if (d < 0) return {std::nullopt, tr("cifra non valida nella posizione")};
    // Tests n * base + d against the maximum without computing it. After an overflow n means
    // nothing, but the loop goes on so that a bad digit is still reported.
    if (n > (kMassimo - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
      oltre = true;
    } else {
      n = n * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
  }
  if (base == 16) {
    // An offset: the byte after `n` others.
    if (oltre || n >= limite) {
      const std::string scritta = oltre ? "0x" + std::string(testo) : esadecimale(n);
      return {std::nullopt, tr("offset ") + scritta + tr(" oltre la fine dei file (") + con_punti(limite) + tr(" byte)")};
    }
    return {n + 1, {}};
  }
  if (!oltre && n == 0) return {std::nullopt, tr("posizione 0 (le posizioni partono da 1)")};
  if (oltre || n > limite) {
    const std::string scritta = oltre ? std::string(testo) : con_punti(n);
    return {std::nullopt, tr("posizione ") + scritta + tr(" oltre la fine dei file (") + con_punti(limite) + tr(" byte)")};
  }
  return {n, {}};
}

}  // namespace pelvaro
