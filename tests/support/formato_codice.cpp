/*
 * Converts between positions, base-62 digits, 12-byte slots, 360-byte blocks and whole code files.
 * Building goes upward: digits go into a slot, slots into a block, blocks into a file closed by
 * its end byte. Reading splits bytes into slots and reports bad ones as a value instead of
 * throwing, so a test can compare whole vectors of slots.
 */
#include "support/formato_codice.h"

#include <algorithm>
#include <cstdio>

namespace pelvaro::test {
namespace {

constexpr std::string_view kAlfabeto = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kCifre = 7;
constexpr std::size_t kSlot = 12;
constexpr std::size_t kSlotPerBlocco = 30;

// 62^k, for k from 0 to 6.
constexpr std::int64_t peso(int k) {
  // 64 bits are needed: 62^6 is 56800235584, past a 32-bit int.
  std::int64_t p = 1;
  for (int i = 0; i < k; ++i) p *= 62;
  return p;
}

}  // namespace

// The two special slots carry value -1, which a record's 0..255 cannot equal, so testing them
// first hides no record.
std::ostream& operator<<(std::ostream& o, const Slot& s) {
  if (s == Slot::riempitivo()) return o << "filler";
  if (s == Slot::malformato()) return o << "malformed";
  return o << "{" << s.posizione << ", " << s.valore << "}";
}

std::string cifre_posizione(std::int64_t posizione) {
  // Weight by weight from the highest, the way one writes a number down;
  // a position outside 0 .. 62^7 - 1 throws.
  std::string cifre;
  std::int64_t resto = posizione;
  for (int k = kCifre - 1; k >= 0; --k) {
    // For 1234 the last two steps give 1234 / 62 = 19, 'j', then 56, 'U': "00000jU". The range
    // check is at(): 62^7 asks for index 62 at once, while -1 yields zeros until the last digit,
    // where the cast makes it huge.
    cifre += kAlfabeto.at(static_cast<std::size_t>(resto / peso(k)));
    resto %= peso(k);
  }
  return cifre;
}

// A length other than seven also gives -1.
std::int64_t posizione_da_cifre(std::string_view cifre) {
  if (cifre.size() != kCifre) return -1;
  std::int64_t posizione = 0;
  for (int k = 0; k < kCifre; ++k) {
    const auto d = kAlfabeto.find(cifre[static_cast<std::size_t>(k)]);
    if (d == std::string_view::npos) return -1;
    posizione += static_cast<std::int64_t>(d) * peso(kCifre - 1 - k);
  }
  return posizione;
}

Record record_di(std::int64_t posizione, std::uint8_t valore) {
  const std::string cifre = cifre_posizione(posizione);
  Record r;
  // Reversed against the text form: for 1234, byte[0] is 'U' and byte[1] is 'j'.
  for (std::size_t k = 0; k < kCifre; ++k) r.byte[k] = static_cast<std::uint8_t>(cifre[kCifre - 1 - k]);
  r.byte[7] = valore;
  return r;
}

std::string slot_record(std::int64_t posizione, int valore) {
  char v[4];
  std::snprintf(v, sizeof v, "%03d", valore);
  // Appended piece by piece: the chain of + trips a false -Wrestrict of
  // GCC 12 in optimised builds.
  std::string slot = "-";
  slot += cifre_posizione(posizione);
  slot += '-';
  slot += v;
  return slot;
}

std::string slot_riempitivo() { return std::string(kSlot, '\xFF'); }

// Records past the thirtieth are ignored; callers split longer lists first.
std::string blocco_di(const std::vector<Slot>& record) {
  std::string b;
  for (std::size_t i = 0; i < kSlotPerBlocco; ++i)
    b += i < record.size() ? slot_record(record[i].posizione, record[i].valore) : slot_riempitivo();
  return b;
}

std::string file_codice_di(const std::vector<Slot>& record) {
  std::string f;
  std::size_t i = 0;
  // Stops with fewer than 30 records left, so a last block always follows: 65 records give 30, 30
  // and 5, and 60 give two full blocks and one of fillers only.
  for (; record.size() - i >= kSlotPerBlocco; i += kSlotPerBlocco)
    f += blocco_di({record.begin() + static_cast<std::ptrdiff_t>(i),
                    record.begin() + static_cast<std::ptrdiff_t>(i + kSlotPerBlocco)});
  f += blocco_di({record.begin() + static_cast<std::ptrdiff_t>(i), record.end()});
  return f + '\xFE';
}

Slot leggi_slot(std::string_view s) {
  if (s.size() != kSlot) return Slot::malformato();
  if (s == slot_riempitivo()) return Slot::riempitivo();
  if (s[0] != '-' || s[8] != '-') return Slot::malformato();
  const std::int64_t posizione = posizione_da_cifre(s.substr(1, kCifre));
  if (posizione < 0) return Slot::malformato();
  int valore = 0;
  for (std::size_t i = 9; i < kSlot; ++i) {
    if (s[i] < '0' || s[i] > '9') return Slot::malformato();
    valore = valore * 10 + (s[i] - '0');
  }
  return Slot{posizione, valore};
}

std::vector<Slot> leggi_slot_di(std::string_view dati) {
  std::vector<Slot> slot;
  for (std::size_t i = 0; i < dati.size(); i += kSlot) slot.push_back(leggi_slot(dati.substr(i, kSlot)));
  return slot;
}

std::string file_codice_della_coppia(std::string_view uno, std::string_view due) {
  std::vector<Slot> record;
  for (std::size_t i = 0; i < std::min(uno.size(), due.size()); ++i) {
    // Without the unsigned char cast, a byte such as 0xE9 could become -23 instead of 233 where
    // char is signed.
    if (uno[i] != due[i]) record.push_back(Slot{static_cast<std::int64_t>(i + 1), static_cast<unsigned char>(uno[i])});
  }
  return file_codice_di(record);
}

}  // namespace pelvaro::test
