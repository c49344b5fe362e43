#include "code/elenco.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pelvaro {
namespace {

void aggiungi(Codice& t, std::int64_t pos, std::uint8_t val) {
  converti(t, pos, val, t.codattuale);
  ++t.codattuale;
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
  std::string atteso;
  for (int i = 1; i <= kRecordTabella; ++i) {
    aggiungi(t, i * 62, static_cast<std::uint8_t>(i));
    if (i > 1) atteso += '-';
    const char cifra = i < 10 ? static_cast<char>('0' + i)
                              : static_cast<char>('a' + i - 10);
    atteso += std::string(1, cifra) + "0-" + std::to_string(i);
  }
  EXPECT_EQ(elenco(t), atteso);
  EXPECT_EQ(atteso.substr(0, 11), "10-1-20-2-3");
}

TEST(ElencoTest, SoloRecordContati) {
  Codice t;
  aggiungi(t, 1, 1);
  converti(t, 2, 2, 1);  // written but not counted
  EXPECT_EQ(elenco(t), "1-1");
}

}  // namespace
}  // namespace pelvaro
