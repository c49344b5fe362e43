#pragma once
// Code bytes as the file format describes them, built and read back without
// the program's own encoder or block writer, so that a test's expected bytes
// cannot share a fault with the code under test.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "code/codice.h"

namespace pelvaro::test {

// One slot of a code file: a record (position from 1, value 0..255), a
// filler, or bytes that are neither.
struct Slot {
  std::int64_t posizione = 0;
  int valore = 0;

  static constexpr Slot riempitivo() { return Slot{0, -1}; }
  static constexpr Slot malformato() { return Slot{-1, -1}; }
  bool operator==(const Slot&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Slot& s);

// The seven base-62 digit characters of a position, most significant first.
std::string cifre_posizione(std::int64_t posizione);
// The position written by seven digit characters, most significant first;
// -1 when one of them is not a digit character.
std::int64_t posizione_da_cifre(std::string_view cifre);

// A table record: the digits least significant first, then the value byte.
Record record_di(std::int64_t posizione, std::uint8_t valore);

// "-", the seven digits, "-", the value in three decimal digits.
std::string slot_record(std::int64_t posizione, int valore);
// Twelve bytes 0xFF.
std::string slot_riempitivo();
// Up to 30 records, then filler slots up to 360 bytes.
std::string blocco_di(const std::vector<Slot>& record);
// A save-mode code file for these records: a block per 30 of them, the last
// block with what is left (perhaps none), then the end byte 0xFE.
std::string file_codice_di(const std::vector<Slot>& record);
// The code file of a pair as a loop over both gives it: each position of
// their common part where they differ, with the first one's byte there.
std::string file_codice_della_coppia(std::string_view uno, std::string_view due);

// Reads 12 bytes back as a slot.
Slot leggi_slot(std::string_view dodici);
// Every 12 bytes of dati as a slot; a short tail reads as malformed.
std::vector<Slot> leggi_slot_di(std::string_view dati);

}  // namespace pelvaro::test
