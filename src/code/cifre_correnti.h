#pragma once
// A position in seven base-62 digits moved on by additions: where
// differences are dense this is cheaper than dividing each position afresh.
// It writes a table record, as converti does, or a whole code slot, as
// ScrittoreCodice::blocco does from that record.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "code/blocco.h"
#include "code/cifra62.h"
#include "code/codice.h"

namespace pelvaro {

// The two lowest digits come from a table; the five above them change
// seldom and are kept written out, both ways round.
class CifreCorrenti {
 public:
  // Positions 0 .. 62^7 - 1.
  explicit CifreCorrenti(std::uint64_t posizione) : basso_(posizione % kCoppia), alto_(posizione / kCoppia) {
    scrivi_alto();
  }

  void avanza(std::uint64_t quanto) {
    basso_ += quanto;
    if (basso_ < kCoppia) return;
    alto_ += basso_ / kCoppia;
    basso_ %= kCoppia;
    scrivi_alto();
  }

  // The record converti makes for this position and valore.
  void scrivi(Record& record, std::uint8_t valore) const {
    record.byte = modello_;
    record.byte[0] = kCoppie[basso_][1];
    record.byte[1] = kCoppie[basso_][0];
    record.byte[7] = valore;
  }

  // The twelve bytes of the slot blocco makes from that record.
  void scrivi_slot(std::uint8_t* slot, std::uint8_t valore) const {
    std::uint16_t coppia;
    std::memcpy(&coppia, kCoppie[basso_].data(), 2);
    const std::uint64_t testa = testa_ | std::uint64_t{coppia} << kPostoCoppia;
    std::memcpy(slot, &testa, 8);
    std::memcpy(slot + 8, kCodaSlot[valore].data(), 4);
  }

 private:
  static constexpr std::uint64_t kCoppia = 62 * 62;
  // The two digit characters of every value below 62 * 62, most
  // significant first.
  static constexpr auto kCoppie = [] {
    std::array<std::array<std::uint8_t, 2>, kCoppia> t{};
    for (std::size_t v = 0; v < kCoppia; ++v)
      t[v] = {static_cast<std::uint8_t>(kCifre62[v / 62]), static_cast<std::uint8_t>(kCifre62[v % 62])};
    return t;
  }();

  // Where bytes 6 and 7 of a slot lie in the word of its first eight.
  static constexpr int kPostoCoppia = std::endian::native == std::endian::little ? 48 : 0;

  void scrivi_alto() {
    std::uint64_t resto = alto_;
    std::uint8_t testa[8] = {'-', 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t k = 2; k < 7; ++k) {
      const auto cifra = static_cast<std::uint8_t>(kCifre62[resto % 62]);
      modello_[k] = cifra;
      testa[7 - k] = cifra;
      resto /= 62;
    }
    std::memcpy(&testa_, testa, 8);
  }

  std::uint64_t basso_;  // the value of the two lowest digits
  std::uint64_t alto_;   // of the five above them
  std::array<std::uint8_t, 8> modello_{};  // a record's digits, least significant first
  std::uint64_t testa_ = 0;  // a slot's first eight bytes: "-", five digits most significant first, two zeros
};

}  // namespace pelvaro
