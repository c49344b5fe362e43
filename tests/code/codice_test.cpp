/*
 * Checks how converti turns a position and a value into a record of eight bytes, and how the table
 * of records is filled and cleared. The seven base-62 digits are stored lowest first with the raw
 * value behind them, the reverse of the order in which a code file shows them. converti writes
 * only the slot it is given and leaves codattuale alone, so counting is up to the caller. Input
 * out of range must give a defined result, never a write outside the table.
 */
#include "code/codice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/formato_codice.h"

namespace pelvaro {
namespace {

using test::posizione_da_cifre;

std::string cifre_memorizzate(const Record& r) {
  return std::string(r.byte.begin(), r.byte.begin() + 7);
}

std::string cifre_mostrate(const Record& r) {
  // Starting one past rbegin skips the value byte; the digits then come highest first, so 8g00000
  // reads 00000g8.
  return std::string(r.byte.rbegin() + 1, r.byte.rend());
}

constexpr std::int64_t kMassima = 3521614606207LL;  // 62^7 - 1

TEST(CodificaTest, ValoriNoti) {
  struct CasoPosizione {
    std::int64_t posizione;
    const char* memorizzata;
    const char* mostrata;
  };
  const CasoPosizione posizioni[] = {
      {1, "1000000", "0000001"},
      {61, "Z000000", "000000Z"},
      {62, "0100000", "0000010"},
      {1000, "8g00000", "00000g8"},
      {3843, "ZZ00000", "00000ZZ"},
      {3844, "0010000", "0000100"},
      {70000, "2di0000", "0000id2"},
      {2147483647, "1BCkl20", "02lkCB1"},
      {kMassima, "ZZZZZZZ", "ZZZZZZZ"},
  };
  for (const CasoPosizione& c : posizioni) {
    SCOPED_TRACE(c.posizione);
    Codice t;
    converti(t, c.posizione, 0xFF, 0);
    EXPECT_EQ(cifre_memorizzate(t.codice[0]), c.memorizzata);
    EXPECT_EQ(cifre_mostrate(t.codice[0]), c.mostrata);
    EXPECT_EQ(t.codice[0].byte[7], 0xFF);
    EXPECT_EQ(posizione_da_cifre(cifre_mostrate(t.codice[0])), c.posizione);
    // Ties the support encoder to the same known strings, since other tests take their expected
    // digits from it.
    EXPECT_EQ(test::cifre_posizione(c.posizione), c.mostrata) << "the tests' own encoder";
    EXPECT_EQ(t.codattuale, 0) << "converti must not count records";
  }

  struct CasoCifra {
    std::int64_t valore;
    char atteso;
  };
  // The remainder in C++ keeps the sign of the dividend: -62 leaves 0 and gives '0', while -1
  // leaves -1, which is no digit and gives a zero byte.
  const CasoCifra cifre[] = {
      {0, '0'},    {9, '9'},    {10, 'a'},   {35, 'z'},
      {36, 'A'},   {61, 'Z'},   {62, '0'},   {125, '1'},
      {-62, '0'},  {-1, '\0'}, {-61, '\0'}, {INT64_MIN, '\0'},
      {INT64_MAX, '7'},  // 2^63-1 = 62q + 7
  };
  for (const CasoCifra& c : cifre) {
    SCOPED_TRACE(c.valore);
    EXPECT_EQ(cifrare(c.valore), c.atteso);
  }
}

TEST(CodificaTest, PosizioniFuoriIntervalloNonSonoUB) {
  // Not meaningful records, but they must be computed without trapping
  // (checked by UBSan) and stay decodable or flagged.
  const std::int64_t casi[] = {0, -1, -62, kMassima + 1, INT64_MAX, INT64_MIN};
  for (std::int64_t p : casi) {
    SCOPED_TRACE(p);
    Codice t;
    converti(t, p, 7, 3);
    EXPECT_EQ(t.codice[3].byte[7], 7);
  }
  Codice t;
  // 62^7 is a 1 followed by seven zeros in base 62, and there is no room for the 1.
  converti(t, kMassima + 1, 0, 0);  // wraps to seven zero digits
  EXPECT_EQ(posizione_da_cifre(cifre_mostrate(t.codice[0])), 0);
  converti(t, -1, 0, 0);  // byte 0 as first digit
  EXPECT_EQ(posizione_da_cifre(cifre_mostrate(t.codice[0])), -1);
}

// The tests' own decoder, which other tests trust to flag a bad record.
TEST(CodificaTest, PosizioneDaCifreRifiutaByteNonCifra) {
  std::string cifre(7, '0');
  cifre[2] = '-';
  EXPECT_EQ(posizione_da_cifre(cifre), -1);
  // As a signed char this is negative, so it must not be used as an index as it stands.
  cifre[2] = '\xFF';
  EXPECT_EQ(posizione_da_cifre(cifre), -1);
  cifre[2] = '1';
  // Index 2 from the left has the weight 62^4, as index 0 has 62^6.
  EXPECT_EQ(posizione_da_cifre(cifre), 62LL * 62 * 62 * 62);
}

TEST(TabellaTest, ConvertiUltimoSlotLasciaGliAltri) {
  Codice t;
  for (int i = 0; i < kRecordTabella - 1; ++i) {
    converti(t, 100 + i, static_cast<std::uint8_t>(i), i);
  }
  // A copy taken before the last write shows whether it spills into the slots ahead of it.
  const Codice prima = t;
  converti(t, 70000, 0xFF, kRecordTabella - 1);
  EXPECT_EQ(cifre_memorizzate(t.codice[29]), "2di0000");
  EXPECT_EQ(t.codice[29].byte[7], 0xFF);
  for (int i = 0; i < kRecordTabella - 1; ++i) {
    EXPECT_EQ(t.codice[i].byte, prima.codice[i].byte) << "slot " << i;
  }
}

TEST(TabellaTest, ConvertiIgnoraIndiceFuoriTabella) {
  Codice t;
  converti(t, 1, 1, -1);
  // The first index past the end; the table must stay as it was made, all zeros.
  converti(t, 1, 1, kRecordTabella);
  for (const Record& r : t.codice) EXPECT_EQ(r.byte, Record{}.byte);
}

TEST(TabellaTest, AzzeracodiceAzzeraTutto) {
  Codice t;
  // Z digits and 0xFF leave no byte at zero, so a byte that is not cleared is sure to be counted
  // below.
  for (int i = 0; i < kRecordTabella; ++i) converti(t, kMassima, 0xFF, i);
  // Set by hand, because converti does not count.
  t.codattuale = kRecordTabella;
  azzeracodice(t);
  EXPECT_EQ(t.codattuale, 0);
  int nonzero = 0;
  for (const Record& r : t.codice)
    for (std::uint8_t b : r.byte) nonzero += (b != 0);
  EXPECT_EQ(nonzero, 0);
}

}  // namespace
}  // namespace pelvaro
