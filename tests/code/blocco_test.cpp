/*
 * Checks how a table of up to 30 records becomes a block of 360 bytes. Each counted record gives a
 * slot of 12 characters: a dash, seven base-62 digits with the highest first, a dash and three
 * decimal digits. Filler takes the rest, and the count in the table, not the contents of its
 * records, decides where it begins. Expected records and slots come from the test support, so the
 * block is judged apart from converti.
 */
#include "code/blocco.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "support/formato_codice.h"

namespace pelvaro {
namespace {

using test::posizione_da_cifre;
using test::record_di;
using test::slot_record;

// The table is filled from the format, not with converti: a fault of the
// encoder must not show up as one of the block.
Codice tabella_con(std::initializer_list<std::pair<std::int64_t, std::uint8_t>> voci) {
  Codice t;
  // The index is not checked: voci must hold at most kRecordTabella entries.
  for (const auto& [pos, val] : voci) t.codice[static_cast<std::size_t>(t.codattuale++)] = record_di(pos, val);
  return t;
}

std::string slot(const std::array<std::uint8_t, kByteBlocco>& b, int i) {
  return std::string(b.begin() + 12 * i, b.begin() + 12 * (i + 1));
}

// With da at the end of the block the range is empty and the answer is true.
bool tutto_riempitivo(const std::array<std::uint8_t, kByteBlocco>& b,
                      std::size_t da) {
  return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(da), b.end(),
                     [](std::uint8_t x) { return x == kRiempitivo; });
}

TEST(BloccoTest, EsempioDueDifferenze) {
  const auto b = blocco(tabella_con({{1000, 65}, {70000, 255}}));
  // 1000 = 16 * 62 + 8 gives g8; 70000 = 18 * 3844 + 13 * 62 + 2 gives id2.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 24), "-00000g8-065-0000id2-255");
  EXPECT_TRUE(tutto_riempitivo(b, 24)) << "336 filler bytes expected";
}

TEST(BloccoTest, TabellaVuotaSoloRiempitivo) {
  EXPECT_TRUE(tutto_riempitivo(blocco(Codice{}), 0));
}

TEST(BloccoTest, TabellaPienaSenzaRiempitivo) {
  Codice t;
  for (int i = 0; i < kRecordTabella; ++i) {
    t.codice[static_cast<std::size_t>(i)] = record_di(1 + 1000LL * i, static_cast<std::uint8_t>(i));
  }
  t.codattuale = kRecordTabella;
  const auto b = blocco(t);
  for (int i = 0; i < kRecordTabella; ++i) {
    SCOPED_TRACE(i);
    const std::string s = slot(b, i);
    EXPECT_EQ(s[0], '-');
    EXPECT_EQ(s[8], '-');
    // The digits are also decoded, so the check does not rest on slot_record alone.
    EXPECT_EQ(posizione_da_cifre(s.substr(1, 7)), 1 + 1000LL * i);
    EXPECT_EQ(s, slot_record(1 + 1000LL * i, i));
  }
  EXPECT_EQ(std::count(b.begin(), b.end(), kRiempitivo), 0);
}

TEST(BloccoTest, ValoreSempreATreCifre) {
  const auto b = blocco(tabella_con({{1, 0}, {2, 7}, {3, 255}, {4, 100}}));
  EXPECT_EQ(slot(b, 0), "-0000001-000");
  EXPECT_EQ(slot(b, 1), "-0000002-007");
  EXPECT_EQ(slot(b, 2), "-0000003-255");
  EXPECT_EQ(slot(b, 3), "-0000004-100");
  EXPECT_TRUE(tutto_riempitivo(b, 48));
}

TEST(BloccoTest, ConteggioFuoriIntervalloLimitato) {
  Codice t = tabella_con({{5, 5}});
  // A negative count is taken as 0: the record is still in the table but must not come out.
  t.codattuale = -3;
  EXPECT_TRUE(tutto_riempitivo(blocco(t), 0));
  // 99 is taken as 30, so the 29 records never set are written as slots too and no filler is left.
  t.codattuale = 99;
  const auto b = blocco(t);
  EXPECT_EQ(slot(b, 0), "-0000005-005");
  EXPECT_EQ(std::count(b.begin(), b.end(), kRiempitivo), 0);
}

// Each slot of a block read back gives the record it was made from.
TEST(BloccoTest, UnoSlotRidaIlSuoRecord) {
  // Positions on both sides of a new digit: 3843 is the last with two digits, 3844 the first with
  // three, and the largest is 62^7 - 1.
  const std::pair<std::int64_t, int> voci[] = {{1, 0}, {62, 7}, {3843, 255}, {3844, 100}, {1000000007, 1},
                                               {3521614606207LL, 254}};
  for (const auto& [pos, val] : voci) {
    const std::string s = slot_record(pos, val);
    // Points into s, which has to live until the slot has been read.
    const auto* byte = reinterpret_cast<const std::uint8_t*>(s.data());
    EXPECT_EQ(record_dello_slot(byte, static_cast<std::uint8_t>(val)).byte,
              record_di(pos, static_cast<std::uint8_t>(val)).byte)
        << pos;
  }
}

// A text-mode stream would turn 0x0A into CR LF, so no block may hold
// either byte, whatever the table holds.
TEST(BloccoTest, MaiFineRigaNeiByte) {
  std::mt19937_64 gen(12345);
  std::uniform_int_distribution<std::int64_t> pos(1, 3521614606207LL);
  std::uniform_int_distribution<int> val(0, 255);
  std::uniform_int_distribution<int> quanti(0, kRecordTabella);
  for (int giro = 0; giro < 2000; ++giro) {
    Codice t;
    t.codattuale = quanti(gen);
    for (int i = 0; i < t.codattuale; ++i) {
      // A record keeps its value as a raw byte, so 10 and 13 do occur in the table and must come
      // out as 010 and 013.
      t.codice[static_cast<std::size_t>(i)] = record_di(pos(gen), static_cast<std::uint8_t>(val(gen)));
    }
    const auto b = blocco(t);
    ASSERT_EQ(std::count(b.begin(), b.end(), 0x0A), 0) << "round " << giro;
    ASSERT_EQ(std::count(b.begin(), b.end(), 0x0D), 0) << "round " << giro;
  }
}

}  // namespace
}  // namespace pelvaro
