// The progress screen: its fixed parts, the bounded percentage, where the
// shown percentage next changes, and the time estimate's templates.

#include "pelvaro/progresso.h"

#include <gtest/gtest.h>

#include "support/fake_console.h"

namespace pelvaro::test {
namespace {

struct Fixture {
  FakeConsole console;
  Esecuzione run{console, real_file_system(), {}};
};

TEST(DisegnaschermoTest, DrawsTitleAndBoxWithItsColours) {
  Fixture f;
  disegnaschermo(f.run);
  const ScreenModel& s = f.console.schermo;
  EXPECT_EQ(riga(s, 1), "  Dolvane - Confronto file");
  for (int c = 2; c <= 25; ++c) EXPECT_EQ(s.at(1, c).attribute, 12) << c;
  for (int r : {3, 5}) {
    for (int c = 2; c <= 54; ++c) EXPECT_EQ(s.at(r, c), (Cell{0xDB, 4})) << r << "," << c;
    EXPECT_EQ(s.at(r, 55), Cell{});
  }
  EXPECT_EQ(s.at(4, 2), (Cell{0xDB, 4}));
  EXPECT_EQ(s.at(4, 54), (Cell{0xDB, 4}));
  for (int c = 3; c <= 53; ++c) EXPECT_EQ(s.at(4, c), (Cell{0xDB, 8})) << c;
  for (int r : {0, 2, 6, 7, 8}) EXPECT_EQ(riga(s, r), "") << r;
}

struct CasoPct {
  std::uint64_t grandezza;
  std::int64_t posizione;
  std::int64_t atteso;
};

TEST(PercentualeTest, BoundedAndDefinedForSmallFiles) {
  const CasoPct casi[] = {
      {12345, 122, 0},   {12345, 123, 1},   {12345, 12300, 100}, {12345, 12345, 100},
      {100, 1, 1},       {100, 100, 100},   {150, 149, 100},     {150, 150, 100},
      {199, 199, 100},   {50, 1, 2},        {50, 50, 100},       {3, 1, 33},
      {1, 1, 100},       {10000, 10000, 100}, {1999, 19, 1},     {5'000'000'000ULL, 2'500'000'000LL, 50},
  };
  for (const auto& c : casi)
    EXPECT_EQ(percentuale(c.grandezza, c.grandezza / 100, c.posizione), c.atteso)
        << c.grandezza << " @ " << c.posizione;
}

TEST(ProssimoCambioTest, IsTheFirstPositionWhereThePercentageChanges) {
  for (std::uint64_t g : {1ULL, 2ULL, 7ULL, 99ULL, 100ULL, 101ULL, 150ULL, 199ULL, 1234ULL, 10099ULL}) {
    Fixture f;
    f.run.filedes1.grandezza = g;
    imposta_passo(f.run);
    StatoEsecuzione& st = f.run.stato;
    for (std::int64_t pos = 0; pos < static_cast<std::int64_t>(g); ++pos) {
      st.posizione = pos;
      st.ultimapct = percentuale(g, st.passo, pos);
      std::int64_t atteso = pos + 1;
      while (atteso <= static_cast<std::int64_t>(g) && percentuale(g, st.passo, atteso) == st.ultimapct) ++atteso;
      const std::int64_t trovato = prossimo_cambio(f.run);
      if (atteso > static_cast<std::int64_t>(g)) {
        EXPECT_GT(trovato, static_cast<std::int64_t>(g)) << g << " @ " << pos;
      } else {
        ASSERT_EQ(trovato, atteso) << g << " @ " << pos;
      }
    }
  }
}

TEST(AggiornaprogressoTest, LightsOneCellPerPercentAndNeverLeavesTheBox) {
  for (std::uint64_t g : {50ULL, 100ULL, 150ULL, 12345ULL}) {
    Fixture f;
    f.run.filedes1.grandezza = g;
    imposta_passo(f.run);
    disegnaschermo(f.run);
    for (std::uint64_t p = 1; p <= g; ++p) {
      f.run.stato.posizione = static_cast<std::int64_t>(p);
      aggiornaprogresso(f.run);
    }
    const ScreenModel& s = f.console.schermo;
    for (int c = 3; c <= 53; ++c) EXPECT_EQ(s.at(4, c), (Cell{0xDB, 3})) << g << " col " << c;
    EXPECT_EQ(s.at(4, 54), (Cell{0xDB, 4})) << g;
    EXPECT_EQ(riga(s, 6), "   100%") << g;
    EXPECT_EQ(riga(s, 7), "") << "no sample under 4,000,000 bytes";
  }
}

TEST(AggiornaprogressoTest, FirstValueShownIsOneWithColumnThreeLit) {
  Fixture f;
  f.run.filedes1.grandezza = 12345;
  imposta_passo(f.run);
  disegnaschermo(f.run);
  for (int p = 1; p <= 122; ++p) {
    f.run.stato.posizione = p;
    aggiornaprogresso(f.run);
  }
  EXPECT_EQ(riga(f.console.schermo, 6), "");
  f.run.stato.posizione = 123;
  aggiornaprogresso(f.run);
  EXPECT_EQ(riga(f.console.schermo, 6), "   1%");
  EXPECT_EQ(f.console.schermo.at(4, 3), (Cell{0xDB, 3}));
  EXPECT_EQ(f.console.schermo.at(4, 4), (Cell{0xDB, 8}));
}

struct CasoStima {
  double secondi_trascorsi;    // since the comparison began
  std::int64_t posizione;
  std::uint64_t grandezza;
  std::string atteso;
};

TEST(StimatempoTest, RemainingBytesAtTheMeasuredRate) {
  const std::string pre = "   Penso che manchino circa ";
  const CasoStima casi[] = {
      // Half done in 59 s: 59 s left.
      {59, 4'000'000, 8'000'000, pre + "59 secondi..."},
      {60, 4'000'000, 8'000'000, pre + "1 minuto e 0 secondi..."},
      {119, 4'000'000, 8'000'000, pre + "1 minuto e 59 secondi..."},
      {120, 4'000'000, 8'000'000, pre + "2 minuti e 0 secondi..."},
      {1.5, 4'000'000, 400'000'000, pre + "2 minuti e 28 secondi..."},
      {0.2, 4'000'000, 4'000'000, pre + "0 secondi..."},
      {0, 4'000'000, 8'000'000, pre + "0 secondi..."},
      {3600, 4'000'000, 8'000'000, pre + "60 minuti e 0 secondi..."},
  };
  for (const auto& c : casi) {
    Fixture f;
    f.console.scatto = 0;
    f.console.orologio = 500 + c.secondi_trascorsi;
    f.run.stato.inizio = 500;
    f.run.stato.posizione = c.posizione;
    f.run.filedes1.grandezza = c.grandezza;
    stimatempo(f.run);
    EXPECT_EQ(riga(f.console.schermo, 7), c.atteso) << c.secondi_trascorsi;
  }
}

TEST(StimatempoTest, TemplatesAreFiftyTwoCellsSoAShorterLineErasesALonger) {
  Fixture f;
  f.console.scatto = 0;
  f.run.filedes1.grandezza = 8'000'000;
  f.run.stato.posizione = 4'000'000;
  f.run.stato.inizio = 0;
  f.console.orologio = 7200;  // "120 minuti e 0 secondi..."
  stimatempo(f.run);
  f.console.orologio = 5;
  stimatempo(f.run);
  EXPECT_EQ(riga(f.console.schermo, 7), "   Penso che manchino circa 5 secondi...");
  for (int c = 3; c <= 56; ++c) EXPECT_EQ(f.console.schermo.at(7, c).attribute, 3) << c;
}

// Estimates of 64-bit sizes outgrow the templates' 52 cells: the longest
// reaches column 68, and a shorter one after it leaves nothing of it.
TEST(StimatempoTest, TheLongestEstimateAndAShorterOneAfterIt) {
  Fixture f;
  f.console.scatto = 0;
  f.run.filedes1.grandezza = 8'000'000;
  f.run.stato.posizione = 4'000'000;
  f.run.stato.inizio = 0;
  f.console.orologio = 1e16;  // far past the longest estimate shown
  stimatempo(f.run);
  const std::string lunga = "   Penso che manchino circa 16666666666666 minuti e 40 secondi...";
  EXPECT_EQ(riga(f.console.schermo, 7), lunga);
  EXPECT_EQ(static_cast<int>(lunga.size()) - 1 + 4, kUltimaColonnaStima) << "four trailing blanks";
  f.console.orologio = 5;
  stimatempo(f.run);
  EXPECT_EQ(riga(f.console.schermo, 7), "   Penso che manchino circa 5 secondi...");
  EXPECT_EQ(f.console.schermo.cursor_col(), 3 + 52 - 1) << "on the template's last cell";
}

}  // namespace
}  // namespace pelvaro::test
