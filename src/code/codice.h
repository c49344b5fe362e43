#pragma once
// The table of correction records: for each difference found, the position
// (as seven base-62 digit characters) and the byte the first file holds there.

#include <array>
#include <cstdint>

namespace pelvaro {

inline constexpr int kRecordTabella = 30;

// Bytes 0..6: the position's base-62 digit characters, least significant
// first, unused high digits "0". Byte 7: the first file's byte, unchanged.
struct Record {
  std::array<std::uint8_t, 8> byte{};
};

// The records held, in slots 0..codattuale-1; every later slot stays zero.
struct Codice {
  std::array<Record, kRecordTabella> codice{};
  int codattuale = 0;
};

// The digit character for valore % 62 (remainder with the sign of valore):
// "0".."9", "a".."z", "A".."Z" for 0..61; byte 0 for a negative remainder.
char cifrare(std::int64_t valore);

// Fills slot indice with posizione in seven base-62 digits and valore.
// Meant for positions 1 .. 62^7-1, which callers guarantee; anything else
// still gives a defined (if meaningless) record. Does not touch codattuale.
// indice outside 0..kRecordTabella-1 is ignored rather than written past
// the table.
void converti(Codice& tabella, std::int64_t posizione, std::uint8_t valore,
              int indice);

// Zeroes every byte of every record and the count.
void azzeracodice(Codice& tabella);

}  // namespace pelvaro
