// The progress screen: its fixed parts, the bounded percentage, where the
// shown percentage next changes, and the time estimate's templates.

#include "pelvaro/progresso.h"

#include <gtest/gtest.h>

#include "pelvaro/confronto.h"
#include "support/fake_console.h"

namespace pelvaro::test {
namespace {

// Members are constructed in declaration order, and run is built from console, so console has to
// stay first. No input files are opened here: the tests set sizes, positions and clock readings by
// hand and call the drawing functions directly.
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
  // The border spans columns 2 to 54. Column 55 must still equal a default cell, which catches a
  // border drawn one cell too wide.
  for (int r : {3, 5}) {
    for (int c = 2; c <= 54; ++c) EXPECT_EQ(s.at(r, c), (Cell{0xDB, 4})) << r << "," << c;
    EXPECT_EQ(s.at(r, 55), Cell{});
  }
  EXPECT_EQ(s.at(4, 2), (Cell{0xDB, 4}));
  EXPECT_EQ(s.at(4, 54), (Cell{0xDB, 4}));
  // The inside of the box has 51 cells for percentages up to 100, so a cell stands for about two
  // of them.
  for (int c = 3; c <= 53; ++c) EXPECT_EQ(s.at(4, c), (Cell{0xDB, 8})) << c;
  for (int r : {0, 2, 6, 7, 8}) EXPECT_EQ(riga(s, r), "") << r;
}

struct CasoPct {
  std::uint64_t grandezza;
  std::int64_t posizione;
  std::int64_t atteso;
};

TEST(PercentualeTest, BoundedAndDefinedForSmallFiles) {
  // The step is a hundredth of the size, rounded down. For 12345 it is 123, so position 122 gives
  // 0 and 123 gives 1. For 150 it is 1, and position 149 would give 149 without the bound at 100.
  // Under 100 bytes the step is 0 and cannot divide; the expected value is then position * 100 /
  // size, as in 1 of 3 giving 33. The last case needs 64-bit arithmetic.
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
  // The first four sizes have a step of 0. Those from 100 to 199 have a step of 1, and all but 100
  // itself reach 100% before their last byte. The last two have steps of 12 and 100.
  for (std::uint64_t g : {1ULL, 2ULL, 7ULL, 99ULL, 100ULL, 101ULL, 150ULL, 199ULL, 1234ULL, 10099ULL}) {
    Fixture f;
    f.run.filedes1.grandezza = g;
    imposta_passo(f.run);
    StatoEsecuzione& st = f.run.stato;
    for (std::int64_t pos = 0; pos < static_cast<std::int64_t>(g); ++pos) {
      st.posizione = pos;
      // The state is put as if the percentage at pos had just been shown, the starting point for
      // the search of the next change.
      st.ultimapct = percentuale(g, st.passo, pos);
      // The expected position is found by trying each one in turn. With g = 1234 and pos = 0 it
      // stops at 12, the first position giving 1%.
      std::int64_t atteso = pos + 1;
      while (atteso <= static_cast<std::int64_t>(g) && percentuale(g, st.passo, atteso) == st.ultimapct) ++atteso;
      const std::int64_t trovato = prossimo_cambio(f.run);
      // No change is left: with g = 150 and pos = 100 the percentage is already 100. Any answer
      // beyond the size will do, so its exact value is not checked.
      if (atteso > static_cast<std::int64_t>(g)) {
        EXPECT_GT(trovato, static_cast<std::int64_t>(g)) << g << " @ " << pos;
      } else {
        ASSERT_EQ(trovato, atteso) << g << " @ " << pos;
      }
    }
  }
}

TEST(AggiornaprogressoTest, LightsOneCellPerPercentAndNeverLeavesTheBox) {
  // At 50 bytes the percentage goes 2, 4, 6 and skips the odd values, yet no cell may stay unlit.
  // At 150 bytes an unbounded percentage would run on to 150 and through the right border.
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
  // The step is 123, so the percentage is still 0 up to position 122 and row 6 stays empty.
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

constexpr std::int64_t kIntervallo = 4'000'000;
const std::string kPenso = "   Penso che manchino circa ";

// Two samples: the clock at the one before (or when the pair began) and at
// this one, the positions of both, the first file's size.
struct CasoStima {
  const char* nome;
  // Stored in the state cut to a whole second, as the program keeps it: 1007.4 becomes 1007.
  double prima;
  double adesso;
  std::int64_t ultimapos;
  std::int64_t posizione;
  std::uint64_t grandezza;
  std::string atteso;
};

// The estimate is the difference of the two clock readings, each cut to whole seconds, times the
// whole intervals left. In the first case 1012 - 1007 = 5 seconds, (20,000,000 - 8,000,000) /
// 4,000,000 = 3 intervals, hence 15 seconds.
TEST(StimatempoTest, WholeIntervalsLeftTimesTheSecondsTheLastOneTook) {
  const CasoStima casi[] = {
      // The seconds digit went from 7 to 2: five seconds over the interval.
      {"five intervals, three to go", 1007.4, 1012.6, kIntervallo, 2 * kIntervallo, 5 * kIntervallo,
       kPenso + "15 secondi..."},
      {"a hundred intervals", 1007.4, 1012.6, kIntervallo, 2 * kIntervallo, 100 * kIntervallo,
       kPenso + "8 minuti e 10 secondi..."},
      {"sixteen intervals", 1007.4, 1012.6, kIntervallo, 2 * kIntervallo, 16 * kIntervallo,
       kPenso + "1 minuto e 10 secondi..."},
      {"an interval of 12 s counts 12, not 2", 1007.0, 1019.0, kIntervallo, 2 * kIntervallo, 4 * kIntervallo,
       kPenso + "24 secondi..."},
      {"an interval of 10 s counts 10, not 0", 1000.5, 1010.5, 0, kIntervallo, 3 * kIntervallo,
       kPenso + "20 secondi..."},
      {"0.3 s across a second's edge counts 1", 1007.9, 1008.2, 0, kIntervallo, 3 * kIntervallo,
       kPenso + "2 secondi..."},
      {"0.8 s within one second counts 0", 1007.1, 1007.9, 0, kIntervallo, 3 * kIntervallo,
       kPenso + "0 secondi..."},
      {"a part interval left counts nothing", 1000.0, 1030.0, 0, kIntervallo, kIntervallo + 3'999'999,
       kPenso + "0 secondi..."},
      {"the last sample of a file", 1000.0, 1030.0, 0, kIntervallo, kIntervallo, kPenso + "0 secondi..."},
      {"59 s", 1000.0, 1059.0, 0, kIntervallo, 2 * kIntervallo, kPenso + "59 secondi..."},
      {"60 s", 1000.0, 1060.0, 0, kIntervallo, 2 * kIntervallo, kPenso + "1 minuto e 0 secondi..."},
      {"119 s", 1000.0, 1119.0, 0, kIntervallo, 2 * kIntervallo, kPenso + "1 minuto e 59 secondi..."},
      {"120 s", 1000.0, 1120.0, 0, kIntervallo, 2 * kIntervallo, kPenso + "2 minuti e 0 secondi..."},
  };
  for (const CasoStima& c : casi) {
    Fixture f;
    // With no step the clock stays at the reading set on the next line, so the expected seconds
    // are exact.
    f.console.scatto = 0;
    f.console.orologio = c.adesso;
    f.run.stato.ultimasec = static_cast<std::int64_t>(c.prima);
    f.run.stato.ultimapos = c.ultimapos;
    f.run.stato.posizione = c.posizione;
    f.run.filedes1.grandezza = c.grandezza;
    stimatempo(f.run);
    EXPECT_EQ(riga(f.console.schermo, 7), c.atteso) << c.nome;
    // Each sample becomes the base of the next, so both its position and its second must be
    // stored.
    EXPECT_EQ(f.run.stato.ultimapos, c.posizione) << c.nome;
    EXPECT_EQ(f.run.stato.ultimasec, static_cast<std::int64_t>(c.adesso)) << c.nome;
  }
}

// A run of samples, the clock read by the comparison itself: the first
// interval runs from when the pair's comparison began.
TEST(StimatempoTest, TheFirstIntervalRunsFromTheStartOfThePair) {
  Fixture f;
  f.console.scatto = 0;
  f.run.filedes1.grandezza = 5 * kIntervallo;
  imposta_passo(f.run);
  // Set before inizia(), which takes the starting second from the clock. 1000.7 counts as 1000, so
  // the first sample at 1003.2 measures 3 seconds, not 2.5.
  f.console.orologio = 1000.7;
  Confronto confronto(f.run);
  confronto.inizia();
  const std::pair<double, std::string> campioni[] = {
      {1003.2, kPenso + "12 secondi..."},  // 3 s, four intervals left
      {1005.9, kPenso + "6 secondi..."},   // 2 s, three
      {1017.0, kPenso + "24 secondi..."},  // 12 s, two
      {1017.5, kPenso + "0 secondi..."},   // within the same second
      {1020.0, kPenso + "0 secondi..."},   // the last: none left
  };
  for (const auto& [orologio, atteso] : campioni) {
    f.run.stato.posizione += kIntervallo;
    f.console.orologio = orologio;
    stimatempo(f.run);
    EXPECT_EQ(riga(f.console.schermo, 7), atteso) << orologio;
  }
}

TEST(StimatempoTest, TemplatesAreFiftyTwoCellsSoAShorterLineErasesALonger) {
  Fixture f;
  f.console.scatto = 0;
  f.run.filedes1.grandezza = 3 * kIntervallo;
  f.run.stato.posizione = kIntervallo;
  // The last sample's second is still 0, so the interval took 3600 seconds; two intervals left
  // make 7200.
  f.console.orologio = 3600;  // "120 minuti e 0 secondi..."
  stimatempo(f.run);
  EXPECT_EQ(riga(f.console.schermo, 7), kPenso + "120 minuti e 0 secondi...");
  f.run.stato.posizione = 2 * kIntervallo;
  f.console.orologio = 3605;
  stimatempo(f.run);
  EXPECT_EQ(riga(f.console.schermo, 7), kPenso + "5 secondi...");
  // The first line, longer than the template, reaches column 56; its cells must keep the colour
  // after the shorter line.
  for (int c = 3; c <= 56; ++c) EXPECT_EQ(f.console.schermo.at(7, c).attribute, 3) << c;
}

// Estimates of 64-bit sizes outgrow the templates' 52 cells: the longest
// reaches column 68, and a shorter one after it leaves nothing of it.
TEST(StimatempoTest, TheLongestEstimateAndAShorterOneAfterIt) {
  Fixture f;
  f.console.scatto = 0;
  f.run.filedes1.grandezza = 1'000'000 * kIntervallo;
  f.run.stato.posizione = kIntervallo;
  // Times the 999,999 intervals left this is nearly 1e19, more than a signed 64-bit integer holds.
  // The line expected stands for 1e15 seconds, where the estimate is held.
  f.console.orologio = 1e13;  // far past the longest estimate shown
  stimatempo(f.run);
  const std::string lunga = kPenso + "16666666666666 minuti e 40 secondi...";
  EXPECT_EQ(riga(f.console.schermo, 7), lunga);
  EXPECT_EQ(static_cast<int>(lunga.size()) - 1 + 4, kUltimaColonnaStima) << "four trailing blanks";
  f.run.stato.posizione = 2 * kIntervallo;
  f.console.orologio = 1e13 + 5;
  // The size is cut to three intervals so that one is left, and 5 seconds times 1 gives a short
  // line.
  f.run.filedes1.grandezza = 3 * kIntervallo;
  stimatempo(f.run);
  EXPECT_EQ(riga(f.console.schermo, 7), kPenso + "5 secondi...");
  // Blanking the old line out to column 68 must not leave the cursor out there.
  EXPECT_EQ(f.console.schermo.cursor_col(), 3 + 52 - 1) << "on the template's last cell";
}

}  // namespace
}  // namespace pelvaro::test
