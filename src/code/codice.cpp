/*
 * Writes positions as base-62 digit characters into table records, and clears the table. Repeated
 * remainder and division yield the lowest digit first, the order a record keeps.
 */
#include "code/codice.h"

#include "code/cifra62.h"

namespace pelvaro {

namespace {

constexpr int kCifre = 7;
constexpr std::int64_t kBase = 62;

}  // namespace

char cifrare(std::int64_t valore) {
  const std::int64_t r = valore % kBase;
  // The remainder takes the sign of valore: -1 % 62 is -1, which would index before the table.
  if (r < 0) return '\0';
  return kCifre62[r];
}

void converti(Codice& tabella, std::int64_t posizione, std::uint8_t valore,
              int indice) {
  if (indice < 0 || indice >= kRecordTabella) return;
  Record& record = tabella.codice[static_cast<std::size_t>(indice)];
  if (posizione >= 0) {
    // The common case, once per difference: unsigned division and the table.
    auto resto = static_cast<std::uint64_t>(posizione);
    // Position 1000 is 16 * 62 + 8: byte[0] becomes '8', byte[1] 'g', and the other five '0'.
    for (int k = 0; k < kCifre; ++k) {
      record.byte[static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(kCifre62[resto % kBase]);
      resto /= kBase;
    }
  } else {
    for (int k = 0; k < kCifre; ++k) {
      record.byte[static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(cifrare(posizione));
      posizione /= kBase;
    }
  }
  record.byte[kCifre] = valore;
}

void azzeracodice(Codice& tabella) {
  tabella.codice.fill(Record{});
  tabella.codattuale = 0;
}

}  // namespace pelvaro
