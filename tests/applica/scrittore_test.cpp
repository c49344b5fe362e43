/*
 * Checks that corrections, gathered into runs before they are written, change the right bytes of a
 * target and no others. Corrections go in by rising position through aggiungi, and svuota writes
 * what is still held back, so a test looks at the file or at the final error only after it. Near
 * corrections share a run, while wide gaps must be left alone so that the holes of a sparse file
 * survive. The cases sit on both sides of the two limits, kSalto for the gap and kFinestra for the
 * length of a run.
 */
#include "applica/scrittore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pelvaro {
namespace {

// Writes every correction and the last run; the first error met.
Errore scrivi_tutte(TargetFile& bersaglio, const std::vector<Correzione>& correzioni) {
  Scrittore scrittore(bersaglio);
  for (const Correzione& c : correzioni) {
    if (const Errore e = scrittore.aggiungi(c)) return e;
  }
  // Without this the last run would stay in memory; after an error above it is not reached.
  return scrittore.svuota();
}

std::vector<Correzione> posizioni(std::initializer_list<std::uint64_t> lista) {
  std::vector<Correzione> out;
  // Neighbouring positions get values 31 apart (100 gives 29, 101 gives 60), so a byte written one
  // place off shows.
  for (const std::uint64_t p : lista) out.push_back({p, static_cast<std::uint8_t>(p * 31 + 1)});
  return out;
}

TEST(Scrittore, PutsEveryByteWhereItBelongsAndNothingElse) {
  constexpr std::size_t kGrandezza = 300000;
  struct Caso {
    const char* nome;
    std::vector<Correzione> correzioni;
  };
  std::mt19937 rng(4);
  std::vector<Correzione> sparse;
  for (std::uint64_t p = 1 + rng() % 50; p <= kGrandezza; p += 1 + rng() % 9000) {
    sparse.push_back({p, static_cast<std::uint8_t>(rng())});
  }
  // In the two window cases the steps of 4000 keep the gaps small, so it is the length of the run,
  // from position 1 to kFinestra or one more, that is tried.
  const Caso casi[] = {
      {"one byte, the first", posizioni({1})},
      {"one byte, the last", posizioni({kGrandezza})},
      {"neighbours", posizioni({100, 101, 102})},
      {"a gap of kSalto joins the run", posizioni({10, 10 + kSalto})},
      {"a gap above kSalto does not", posizioni({10, 11 + kSalto})},
      {"a run of exactly one window", posizioni({1, 4001, 8001, 12001, 16001, 20001, 24001, 28001, 32001, 36001,
                                                  40001, 44001, 48001, 52001, 56001, 60001, 64001, kFinestra})},
      {"a run one byte longer than the window", posizioni({1, 4001, 8001, 12001, 16001, 20001, 24001, 28001,
                                                            32001, 36001, 40001, 44001, 48001, 52001, 56001,
                                                            60001, 64001, kFinestra + 1})},
      {"random and far apart", sparse},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    test::ScratchDir dir;
    // Random contents rather than zeros, so that bytes between two corrections of one run are seen
    // to keep their values.
    std::string atteso(kGrandezza, '\0');
    for (char& c : atteso) c = static_cast<char>(rng());
    dir.write("B", atteso);
    for (const Correzione& c : caso.correzioni) atteso[c.posizione - 1] = static_cast<char>(c.valore);

    TargetFile bersaglio;
    ASSERT_EQ(bersaglio.open(dir.file("B")), Errore{});
    EXPECT_FALSE(scrivi_tutte(bersaglio, caso.correzioni));
    ASSERT_EQ(bersaglio.close(), Errore{});
    EXPECT_TRUE(test::leggi(dir.file("B")) == atteso);
  }
}

// The pages (of 4096 bytes) that hold data, as the file system tells.
std::set<std::uint64_t> pagine_con_dati(int fd, std::uint64_t grandezza) {
  std::set<std::uint64_t> pagine;
  off_t da = 0;
  while (static_cast<std::uint64_t>(da) < grandezza) {
    // Fails with ENXIO when no data follows, which ends the walk at a hole that reaches the end of
    // the file.
    const off_t dati = ::lseek(fd, da, SEEK_DATA);
    if (dati < 0) break;
    // The end of the file counts as a hole, so data up to the last byte still gets an end.
    const off_t buco = ::lseek(fd, dati, SEEK_HOLE);
    // A page only partly inside the data counts: data from 8192 up to 12289 gives pages 2 and 3.
    for (off_t p = dati / 4096; p * 4096 < buco; ++p) pagine.insert(static_cast<std::uint64_t>(p));
    da = buco;
  }
  return pagine;
}

TEST(Scrittore, ASparseTargetStaysSparse) {
  test::ScratchDir dir;
  constexpr std::uint64_t kGrandezza = 64ull << 20;
  const std::string nome = dir.file("B");
  {
    const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the size without writing, so the file starts as one hole of 64 MiB.
    ASSERT_EQ(::ftruncate(fd, kGrandezza), 0);
    ::close(fd);
  }
  // Runs that span pages, corrections kSalto apart across a page boundary,
  // clusters, and corrections alone far apart.
  std::vector<Correzione> correzioni;
  // The value is 1 to 250, never the zero that a hole reads as.
  auto aggiungi = [&](std::uint64_t p) { correzioni.push_back({p, static_cast<std::uint8_t>(1 + p % 250)}); };
  for (std::uint64_t p = 4096 * 10 + 4096; p <= 4096 * 20; p += 4096) aggiungi(p);  // last byte of each page
  aggiungi(4096 * 100 + 1);
  aggiungi(4096 * 101 + 1);  // exactly kSalto later: first byte of the next page
  aggiungi(4096 * 200 + 1);
  aggiungi(4096 * 202 + 1);  // a page between them that must stay a hole
  // 1000 corrections on just two pages, 1220 and 1221.
  for (std::uint64_t p = 5000000; p < 5000000 + 3000; p += 3) aggiungi(p);
  for (std::uint64_t p = 8 << 20; p < kGrandezza; p += 1 << 20) aggiungi(p);
  aggiungi(kGrandezza);

  TargetFile bersaglio;
  ASSERT_EQ(bersaglio.open(nome), Errore{});
  ASSERT_FALSE(scrivi_tutte(bersaglio, correzioni));
  // File systems may put off allocation, so blocks and holes are looked at only after a sync.
  ASSERT_EQ(bersaglio.sync(), Errore{});
  ASSERT_EQ(bersaglio.close(), Errore{});

  std::set<std::uint64_t> attese;
  // Positions count from 1: position 45056 is byte 45055, the last of page 10.
  for (const Correzione& c : correzioni) attese.insert((c.posizione - 1) / 4096);
  const int fd = ::open(nome.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::set<std::uint64_t> trovate = pagine_con_dati(fd, kGrandezza);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  ::close(fd);
  // Every page with data holds a correction; a file system may allocate
  // in larger units, so only the way round that matters is checked.
  for (const std::uint64_t p : trovate) {
    if (st.st_blksize == 4096) {
      EXPECT_TRUE(attese.count(p)) << "page " << p << " was written without need";
    }
  }
  // st_blocks counts units of 512 bytes whatever the block size. The 73 pages expected and 64 KiB
  // of slack allow 364544 bytes, far below the 64 MiB of the file.
  EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512, attese.size() * 4096 + 64 * 1024);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), kGrandezza);
}

TEST(Scrittore, ATargetThatShrankIsReported) {
  test::ScratchDir dir;
  dir.write("B", std::string(10000, 'x'));
  TargetFile bersaglio;
  ASSERT_EQ(bersaglio.open(dir.file("B")), Errore{});
  // A write past the new end would silently make the file grow again, so the lost bytes have to be
  // noticed before writing.
  ASSERT_EQ(::truncate(dir.file("B").c_str(), 5000), 0);
  Scrittore scrittore(bersaglio);
  ASSERT_FALSE(scrittore.aggiungi({6000, 1}));
  ASSERT_FALSE(scrittore.aggiungi({6001, 2}));
  EXPECT_EQ(scrittore.svuota(), (Errore{Causa::accorciato, 0}));
}

}  // namespace
}  // namespace pelvaro
