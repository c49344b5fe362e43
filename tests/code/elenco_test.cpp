/*
 * Fills a Codice table by hand and compares the text elenco makes of it with a literal. Records
 * come from record_di, so the encoder under test elsewhere plays no part. The expected text is
 * position in base 62 without leading zeros, a dash, then the value in plain decimal.
 */
#include "code/elenco.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/formato_codice.h"

namespace pelvaro {
namespace {

using test::record_di;

// Writes at codattuale, then moves it on, so a new table must start from zero. The index is not
// checked: add at most kRecordTabella records.
void aggiungi(Codice& t, std::int64_t pos, std::uint8_t val) {
  t.codice[static_cast<std::size_t>(t.codattuale++)] = record_di(pos, val);
}

TEST(ElencoTest, CasiNoti) {
  struct Caso {
    std::int64_t posizione;
    std::uint8_t valore;
    const char* atteso;
  };
  const Caso casi[] = {
      {1, 0, "1-0"},
      {62, 7, "10-7"},          // zero after the first digit is kept
      {3844, 100, "100-100"},
      {238328, 1, "1000-1"},    // 62^3
      {1000, 65, "g8-65"},
      {2147483647, 255, "2lkCB1-255"},
      {3521614606207LL, 9, "ZZZZZZZ-9"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.posizione);
    Codice t;
    aggiungi(t, c.posizione, c.valore);
    EXPECT_EQ(elenco(t), c.atteso);
  }
}

TEST(ElencoTest, DueRecordUnitiDaTrattino) {
  Codice t;
  aggiungi(t, 1000, 65);
  aggiungi(t, 70000, 255);
  EXPECT_EQ(elenco(t), "g8-65-id2-255");
}

TEST(ElencoTest, TabellaVuotaNessunTesto) {
  EXPECT_EQ(elenco(Codice{}), "");
}

// Zero suppression must restart for every record, not carry over.
TEST(ElencoTest, TabellaPienaTrentaRecord) {
  Codice t;
  // Position i * 62 has the digits i and 0, so i = 10 gives "a0-10".
  for (int i = 1; i <= kRecordTabella; ++i) aggiungi(t, i * 62, static_cast<std::uint8_t>(i));
  const std::string elencato = elenco(t);
  EXPECT_EQ(elencato,
            "10-1-20-2-30-3-40-4-50-5-60-6-70-7-80-8-90-9-a0-10-b0-11-c0-12-d0-13-e0-14-f0-15-"
            "g0-16-h0-17-i0-18-j0-19-k0-20-l0-21-m0-22-n0-23-o0-24-p0-25-q0-26-r0-27-s0-28-t0-29-u0-30");
  EXPECT_EQ(elencato.substr(0, 11), "10-1-20-2-3");
}

TEST(ElencoTest, SoloRecordContati) {
  Codice t;
  aggiungi(t, 1, 1);
  t.codice[1] = record_di(2, 2);  // written but not counted
  EXPECT_EQ(elenco(t), "1-1");
}

}  // namespace
}  // namespace pelvaro
