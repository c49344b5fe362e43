#include "code/scrittore_codice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/formato_codice.h"

namespace pelvaro {
namespace {

using test::posizione_da_cifre;
using test::record_di;
using test::slot_record;
using test::Slot;

// The table is filled from the format, not with converti: a fault of the
// encoder must not show up as one of the block.
Codice tabella_con(std::initializer_list<std::pair<std::int64_t, std::uint8_t>> voci) {
  Codice t;
  for (const auto& [pos, val] : voci) t.codice[static_cast<std::size_t>(t.codattuale++)] = record_di(pos, val);
  return t;
}

std::string slot(const std::array<std::uint8_t, kByteBlocco>& b, int i) {
  return std::string(b.begin() + 12 * i, b.begin() + 12 * (i + 1));
}

bool tutto_riempitivo(const std::array<std::uint8_t, kByteBlocco>& b,
                      std::size_t da) {
  return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(da), b.end(),
                     [](std::uint8_t x) { return x == kRiempitivo; });
}

TEST(BloccoTest, EsempioDueDifferenze) {
  const auto b = ScrittoreCodice::blocco(tabella_con({{1000, 65}, {70000, 255}}));
  EXPECT_EQ(std::string(b.begin(), b.begin() + 24), "-00000g8-065-0000id2-255");
  EXPECT_TRUE(tutto_riempitivo(b, 24)) << "336 filler bytes expected";
}

TEST(BloccoTest, TabellaVuotaSoloRiempitivo) {
  EXPECT_TRUE(tutto_riempitivo(ScrittoreCodice::blocco(Codice{}), 0));
}

TEST(BloccoTest, TabellaPienaSenzaRiempitivo) {
  Codice t;
  for (int i = 0; i < kRecordTabella; ++i) {
    t.codice[static_cast<std::size_t>(i)] = record_di(1 + 1000LL * i, static_cast<std::uint8_t>(i));
  }
  t.codattuale = kRecordTabella;
  const auto b = ScrittoreCodice::blocco(t);
  for (int i = 0; i < kRecordTabella; ++i) {
    SCOPED_TRACE(i);
    const std::string s = slot(b, i);
    EXPECT_EQ(s[0], '-');
    EXPECT_EQ(s[8], '-');
    EXPECT_EQ(posizione_da_cifre(s.substr(1, 7)), 1 + 1000LL * i);
    EXPECT_EQ(s, slot_record(1 + 1000LL * i, i));
  }
  EXPECT_EQ(std::count(b.begin(), b.end(), kRiempitivo), 0);
}

TEST(BloccoTest, ValoreSempreATreCifre) {
  const auto b = ScrittoreCodice::blocco(tabella_con({{1, 0}, {2, 7}, {3, 255}, {4, 100}}));
  EXPECT_EQ(slot(b, 0), "-0000001-000");
  EXPECT_EQ(slot(b, 1), "-0000002-007");
  EXPECT_EQ(slot(b, 2), "-0000003-255");
  EXPECT_EQ(slot(b, 3), "-0000004-100");
  EXPECT_TRUE(tutto_riempitivo(b, 48));
}

TEST(BloccoTest, ConteggioFuoriIntervalloLimitato) {
  Codice t = tabella_con({{5, 5}});
  t.codattuale = -3;
  EXPECT_TRUE(tutto_riempitivo(ScrittoreCodice::blocco(t), 0));
  t.codattuale = 99;
  const auto b = ScrittoreCodice::blocco(t);
  EXPECT_EQ(slot(b, 0), "-0000005-005");
  EXPECT_EQ(std::count(b.begin(), b.end(), kRiempitivo), 0);
}

// Each slot of a block read back gives the record it was made from.
TEST(BloccoTest, UnoSlotRidaIlSuoRecord) {
  const std::pair<std::int64_t, int> voci[] = {{1, 0}, {62, 7}, {3843, 255}, {3844, 100}, {1000000007, 1},
                                               {3521614606207LL, 254}};
  for (const auto& [pos, val] : voci) {
    const std::string s = slot_record(pos, val);
    const auto* byte = reinterpret_cast<const std::uint8_t*>(s.data());
    EXPECT_EQ(ScrittoreCodice::record_dello_slot(byte).byte,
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
      t.codice[static_cast<std::size_t>(i)] = record_di(pos(gen), static_cast<std::uint8_t>(val(gen)));
    }
    const auto b = ScrittoreCodice::blocco(t);
    ASSERT_EQ(std::count(b.begin(), b.end(), 0x0A), 0) << "round " << giro;
    ASSERT_EQ(std::count(b.begin(), b.end(), 0x0D), 0) << "round " << giro;
  }
}


// What a writer sent to its output.
struct Raccolta final : ScrittoreCodice::Uscita {
  void scrivi(const std::uint8_t* dati, std::size_t n) override {
    byte.append(reinterpret_cast<const char*>(dati), n);
    ++chiamate;
  }
  std::string byte;
  int chiamate = 0;
};

std::vector<Slot> differenze(int n, std::int64_t primo) {
  std::vector<Slot> v;
  for (int i = 0; i < n; ++i) v.push_back(Slot{primo + 97LL * i + i * i, (i * 37 + 11) % 256});
  return v;
}

// One difference at a time, full tables written out as they fill, then the
// last block and the end byte: the file the format describes.
TEST(ScrittoreCodiceTest, OneAtATimeGivesTheFileOfTheFormat) {
  for (const int n : {0, 1, 29, 30, 31, 60, 95}) {
    SCOPED_TRACE(n);
    const std::vector<Slot> tutte = differenze(n, 3521614606207LL - 100000);
    Codice tabella;
    ScrittoreCodice scrittore(tabella);
    Raccolta uscita;
    for (const Slot& s : tutte) {
      if (scrittore.aggiungi(s.posizione, static_cast<std::uint8_t>(s.valore))) {
        EXPECT_EQ(tabella.codattuale, kRecordTabella);
        scrittore.svuota(uscita);
      }
    }
    EXPECT_EQ(tabella.codattuale, n % kRecordTabella);
    scrittore.chiudi(uscita);
    EXPECT_EQ(uscita.byte, test::file_codice_di(tutte));
    EXPECT_EQ(tabella.codattuale, 0);
  }
}

// A burst of slots after differences taken one at a time: the table is
// filled first, whole tables go out in one call as they are, the rest
// waits in the table, in the table's own digit order.
TEST(ScrittoreCodiceTest, BurstsOfSlotsFillTheTableThenGoOutWhole) {
  struct Caso {
    int prima;   // one at a time
    int burst;   // slots
  };
  const Caso casi[] = {{0, 0}, {0, 30}, {0, 95}, {7, 23}, {7, 22}, {7, 24}, {29, 200}, {10, 5}};
  for (const Caso& caso : casi) {
    SCOPED_TRACE(std::to_string(caso.prima) + " + " + std::to_string(caso.burst));
    const std::vector<Slot> tutte = differenze(caso.prima + caso.burst, 1);
    Codice tabella;
    ScrittoreCodice scrittore(tabella);
    Raccolta uscita;
    for (int i = 0; i < caso.prima; ++i)
      EXPECT_FALSE(scrittore.aggiungi(tutte[static_cast<std::size_t>(i)].posizione,
                                      static_cast<std::uint8_t>(tutte[static_cast<std::size_t>(i)].valore)));
    std::string slot;
    for (int i = caso.prima; i < caso.prima + caso.burst; ++i)
      slot += slot_record(tutte[static_cast<std::size_t>(i)].posizione, tutte[static_cast<std::size_t>(i)].valore);
    scrittore.slot(reinterpret_cast<const std::uint8_t*>(slot.data()), static_cast<std::size_t>(caso.burst), uscita);
    const int totale = caso.prima + caso.burst;
    EXPECT_EQ(uscita.byte.size(), static_cast<std::size_t>(totale / kRecordTabella) * kByteBlocco);
    EXPECT_LE(uscita.chiamate, 2);
    ASSERT_EQ(tabella.codattuale, totale % kRecordTabella);
    for (int i = 0; i < tabella.codattuale; ++i) {
      const Slot& atteso = tutte[static_cast<std::size_t>(totale / kRecordTabella * kRecordTabella + i)];
      EXPECT_EQ(tabella.codice[static_cast<std::size_t>(i)].byte,
                record_di(atteso.posizione, static_cast<std::uint8_t>(atteso.valore)).byte)
          << i;
    }
    scrittore.chiudi(uscita);
    EXPECT_EQ(uscita.byte, test::file_codice_di(tutte));
  }
}

// The slots of differences in order, from any position: the digits moved
// on by additions land where the format puts each position.
TEST(ScrittoreCodiceTest, SlotsInOrderCarryAcrossEveryDigit) {
  const std::int64_t inizi[] = {0, 3843, 3844 * 62 - 3, 3521614606207LL - 40};
  for (const std::int64_t inizio : inizi) {
    ScrittoreCodice::SlotInOrdine slot(static_cast<std::uint64_t>(inizio));
    std::string fatti(12 * 39, '\0');
    std::string attesi;
    auto* dove = reinterpret_cast<std::uint8_t*>(fatti.data());
    for (std::size_t k = 0; k < 39; ++k) {
      dove = slot.scrivi(dove, k, static_cast<std::uint8_t>(k * 7));
      attesi += slot_record(inizio + static_cast<std::int64_t>(k) + 1, static_cast<int>(k * 7 % 256));
    }
    EXPECT_EQ(fatti, attesi) << inizio;
  }
}

}  // namespace
}  // namespace pelvaro
