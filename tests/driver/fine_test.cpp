// The end of a run: the code file byte for byte, the final report, the
// on-screen listing, and a code file that cannot be written.

#include "driver/fine.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "code/codice.h"
#include "driver/pelvaro.h"
#include "support/fake_console.h"
#include "support/limite_file.h"
#include "support/record.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

// One filler slot; thirty of them make an empty block.
const std::string kRiempi(12, '\xFF');

// Gives the 12 bytes expected in the file. Unlike the reader's tests it takes its digits from
// converti, so a fault there would show on both sides.
std::string slot(std::int64_t posizione, int valore) {
  Codice c;
  converti(c, posizione, static_cast<std::uint8_t>(valore), 0);
  std::string s = "-";
  // Digits are stored lowest first, so they are read backwards: 1000 is held as 8, g, then five
  // zeros, and comes out as 00000g8.
  for (int k = 6; k >= 0; --k) s += static_cast<char>(c.codice[0].byte[static_cast<std::size_t>(k)]);
  char v[8];
  std::snprintf(v, sizeof v, "%03d", valore);
  return s + "-" + v;
}

// gtest builds a new fixture for each test, so dir and console start fresh. A test that runs
// esegui repeatedly has to replace the console itself.
class FineTest : public ::testing::Test {
 protected:
  // n bytes; the first file holds valore(p) at each differing position p.
  void coppia(std::int64_t n, const std::vector<std::int64_t>& diff) {
    std::string a(static_cast<std::size_t>(n), 'x');
    std::string b = a;
    // Positions count from 1, hence p - 1, and must lie within 1 and n. The two values are
    // neighbours modulo 256, so they differ even at the wrap: position 255 gives 255 and 0.
    for (auto p : diff) {
      a[static_cast<std::size_t>(p - 1)] = static_cast<char>(p % 256);
      b[static_cast<std::size_t>(p - 1)] = static_cast<char>((p + 1) % 256);
    }
    scrivi("a.bin", a);
    scrivi("b.bin", b);
  }
  const ScreenModel& s() { return console.schermo; }

  TempDir dir;
  FakeConsole console;
};

TEST_F(FineTest, SaveModeCodeFilesByteForByte) {
  // The counts lie around the block size of 30, where a block fills up and a new one begins.
  for (int n : {0, 1, 2, 30, 31, 61}) {
    std::vector<std::int64_t> diff;
    for (int i = 0; i < n; ++i) diff.push_back(100 + i * 37);
    coppia(5000, diff);
    console = FakeConsole{};
    // One 'q' is enough however many differences follow, as it continues without asking again.
    console.tasti = {'q'};
    ASSERT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console), 0) << n;
    std::string atteso;
    for (int i = 0; i < n; ++i) {
      atteso += slot(diff[static_cast<std::size_t>(i)], static_cast<int>(diff[static_cast<std::size_t>(i)] % 256));
      if ((i + 1) % 30 == 0) continue;
    }
    // When n is a multiple of 30 this adds a whole block of fillers: 30 differences give 2 blocks
    // and 721 bytes, 31 also give 2.
    for (int i = n % 30; i < 30; ++i) atteso += kRiempi;
    atteso += '\xFE';
    EXPECT_EQ(leggi("codice.txt"), atteso) << n << " differences";
    EXPECT_EQ(leggi("codice.txt").size(), 360u * (static_cast<unsigned>(n) / 30 + 1) + 1) << n;
  }
}

TEST_F(FineTest, EqualFilesGiveFilesEqualAndOneBlockOfFillers) {
  coppia(10000, {});
  EXPECT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console), 0);
  EXPECT_EQ(riga(s(), 9), "   File uguali!");
  // The 12 characters of the message fill columns 3 to 14, counted from 0.
  for (int c = 3; c <= 14; ++c) EXPECT_EQ(s().at(9, c).attribute, 3);
  EXPECT_EQ(riga(s(), 11), "");
  EXPECT_EQ(riga(s(), 12), "");
  EXPECT_EQ(s().cursor_row(), 10);
  EXPECT_EQ(s().cursor_col(), 0);
  EXPECT_EQ(leggi("codice.txt"), std::string(360, '\xFF') + '\xFE');
}

TEST_F(FineTest, EmptyFilesAreEqual) {
  scrivi("a.bin", "");
  scrivi("b.bin", "");
  EXPECT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console), 0);
  EXPECT_EQ(riga(s(), 9), "   File uguali!");
  EXPECT_EQ(riga(s(), 6), "") << "no percentage for an empty pair";
  EXPECT_EQ(leggi("codice.txt").size(), 361u);
}

TEST_F(FineTest, SaveModeReportNamesTheCodeFileFromColumnTwentyEight) {
  coppia(10000, {1234});
  console.tasti = {'c'};
  EXPECT_EQ(esegui({"a.bin", "b.bin", "CODICE.TXT"}, console), 0);
  EXPECT_EQ(riga(s(), 7), "") << "the estimate line is blanked";
  EXPECT_EQ(riga(s(), 9), "   I file sono diversi! Differenze:1");
  // The 33 characters of the message end at column 35, which holds the count.
  for (int c = 3; c <= 35; ++c) EXPECT_EQ(s().at(9, c).attribute, 4) << c;
  EXPECT_EQ(riga(s(), 11), "   Codice salvato nel file: CODICE.TXT");
  // The label takes 25 characters from column 3, so the name starts at 28.
  EXPECT_EQ(s().at(11, 28).attribute, 7);
  EXPECT_EQ(s().at(11, 3).attribute, 3);
  EXPECT_EQ(s().cursor_row(), 13);
  EXPECT_EQ(s().cursor_col(), 0);
}

TEST_F(FineTest, PrintModeListsTheCodeFromRowTwelveColumnFour) {
  std::string a(100000, 'x');
  std::string b = a;
  // Index 999 is position 1000, listed as g8. The value listed is the first file's byte, not the
  // 'x' of the second.
  a[999] = 65;
  a[69999] = static_cast<char>(255);
  scrivi("a.bin", a);
  scrivi("b.bin", b);
  // The two 'c' answer the two differences, after the kEnter that this run without a code file
  // name takes first.
  console.tasti = {kEnter, 'c', 'c'};
  EXPECT_EQ(esegui({"a.bin", "b.bin"}, console), 0);
  EXPECT_EQ(riga(s(), 11), "   Codice di correzione:");
  EXPECT_EQ(riga(s(), 12), "    g8-65-id2-255");
  EXPECT_FALSE(esiste("a.ccc"));
}

TEST_F(FineTest, DifferenceAtPositionOneWithValueZero) {
  std::string a(50, 'x');
  std::string b = a;
  a[0] = 0;
  scrivi("a.bin", a);
  scrivi("b.bin", b);
  console.tasti = {'c'};
  EXPECT_EQ(esegui({"a.bin", "b.bin", "x", "y"}, console), 0);
  EXPECT_EQ(s().at(9, 35).glyph, '1');
  // A zero value must still be listed, although leading zeros of the position are dropped.
  EXPECT_EQ(riga(s(), 12), "    1-0");
}

TEST_F(FineTest, EndedWithEKeepsThePromptAndCountsTheDifference) {
  coppia(1000, {10, 20});
  console.tasti = {'e'};
  EXPECT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console), 0);
  EXPECT_EQ(riga(s(), 8, 3), "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?");
  EXPECT_EQ(riga(s(), 9), "   I file sono diversi! Differenze:1");
  // Stopping at the first difference still gives a complete file: one record, 29 fillers and the
  // end byte. Position 20 is never reached.
  EXPECT_EQ(leggi("codice.txt"), slot(10, 10) + std::string(29 * 12, '\xFF') + '\xFE');
}

TEST_F(FineTest, ACodeFileThatCannotBeWrittenIsNoSuccess) {
  coppia(1000, {10});
  console.tasti = {'c'};
  // On Linux this device opens normally but fails writes for lack of space, so the error comes
  // from writing, not from opening.
  EXPECT_EQ(esegui({"a.bin", "b.bin", "/dev/full"}, console), 1);
  EXPECT_EQ(riga(s(), 9), "   I file sono diversi! Differenze:1");
  EXPECT_EQ(riga(s(), 11), "   Impossibile scrivere il file del codice '/dev/full'.");
  EXPECT_EQ(riga(s(), 12), "   Motivo: spazio esaurito sul disco.");
  // The device must survive, whereas the regular file in the next test is removed.
  EXPECT_TRUE(esiste("/dev/full"));
}

TEST_F(FineTest, ACodeFileWhoseWriteFailsIsRemoved) {
  // Written before the limit is set, because the 1000-byte inputs would not fit under it either.
  coppia(1000, {10});
  console.tasti = {'c'};
  // Declared outside the block so that the result can be checked once limite is gone.
  int stato = 0;
  {
    const LimiteFile limite(100);  // the 361 bytes of the code file do not fit
    if (!limite.ok()) GTEST_SKIP() << "no file size limit here";
    stato = esegui({"a.bin", "b.bin", "codice.txt"}, console);
  }
  EXPECT_EQ(stato, 1);
  EXPECT_EQ(riga(s(), 11), "   Impossibile scrivere il file del codice 'codice.txt'.");
  EXPECT_EQ(riga(s(), 12), "   Motivo: file troppo grande.");
  EXPECT_FALSE(esiste("codice.txt")) << "a half-written code file is no use";
  EXPECT_EQ(leggi("a.bin").size(), 1000u);
  EXPECT_EQ(leggi("b.bin").size(), 1000u);
}

TEST_F(FineTest, RandomPairsDecodeToTheirDifferences) {
  // The fixed seed repeats the same pairs on each run, so a failing round can be reproduced.
  std::mt19937_64 rng(7);
  for (int giro = 0; giro < 25; ++giro) {
    const std::size_t n = 1 + rng() % 300000;
    std::string a(n, '\0');
    for (auto& ch : a) ch = static_cast<char>(rng());
    std::string b = a;
    std::set<std::size_t> diff;
    const std::size_t quante = rng() % 120;
    // The set drops repeated offsets, so there may be fewer differences than quante, and it keeps
    // them in the rising order the records must have.
    for (std::size_t k = 0; k < quante; ++k) diff.insert(rng() % n);
    // The XOR mask is from 1 to 255, never 0, so the byte is sure to change.
    for (auto p : diff) b[p] = static_cast<char>(b[p] ^ (1 + rng() % 255));
    scrivi("a.bin", a);
    scrivi("b.bin", b);
    console = FakeConsole{};
    console.tasti = {'q'};
    ASSERT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console), 0);

    // Decode: blocks of 30 slots, record slots then fillers, then the end byte.
    const std::string codice = leggi("codice.txt");
    ASSERT_EQ(codice.size() % 360, 1u);
    ASSERT_EQ(codice.back(), '\xFE');
    std::vector<std::pair<std::size_t, unsigned char>> trovate;
    // The bound leaves out the end byte, so only whole slots are decoded.
    for (std::size_t off = 0; off + 12 <= codice.size() - 1; off += 12) {
      if (codice[off] == '\xFF') continue;
      ASSERT_EQ(codice[off], '-');
      Record r;
      // Turns the digits round again: byte[0] takes the last digit, at off + 7, and byte[6] the
      // first, at off + 1.
      for (int k = 0; k < 7; ++k) r.byte[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(codice[off + 7 - static_cast<std::size_t>(k)]);
      const std::int64_t pos = posizione_di(r);
      ASSERT_GT(pos, 0);
      const int valore = std::stoi(codice.substr(off + 9, 3));
      trovate.emplace_back(static_cast<std::size_t>(pos), static_cast<unsigned char>(valore));
    }
    ASSERT_EQ(trovate.size(), diff.size()) << "round " << giro;
    std::size_t i = 0;
    for (auto p : diff) {
      // The set holds offsets from 0, the code positions from 1.
      EXPECT_EQ(trovate[i].first, p + 1);
      EXPECT_EQ(trovate[i].second, static_cast<unsigned char>(a[p]));
      ++i;
    }
  }
}

}  // namespace
}  // namespace pelvaro::test
