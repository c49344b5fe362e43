// A file changed in place, through a file system that fails or changes the
// file at a chosen call: every fault comes back as its error, interrupted
// calls are made again, and a file that shrinks under a read is told apart.

#include "platform/target_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>

#include "support/fake_file_system.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

const std::string kDati = "0123456789abcdefghij";  // 20 bytes

struct CasoBersaglio {
  const char* nome;
  std::function<void(FakeFileSystem&)> prepara;
  std::function<Errore(TargetFile&)> opera;
  Errore atteso;
  std::string poi;  // what the file holds afterwards
};
void PrintTo(const CasoBersaglio& caso, std::ostream* os) { *os << caso.nome; }

class TargetFileTest : public ::testing::TestWithParam<CasoBersaglio>, public FileFinti {};

TEST_P(TargetFileTest, FaultsOfTheFileSystemComeBackAsTheirError) {
  const CasoBersaglio& caso = GetParam();
  scrivi("t.bin", kDati);
  TargetFile bersaglio(file_system);
  ASSERT_EQ(bersaglio.open("t.bin"), Errore{});
  caso.prepara(file_system);
  EXPECT_EQ(caso.opera(bersaglio), caso.atteso);
  EXPECT_EQ(bersaglio.close(), Errore{});
  EXPECT_EQ(leggi("t.bin"), caso.poi);
}

Errore scrivi_xy(TargetFile& t) {
  const std::uint8_t xy[] = {'X', 'Y'};
  return t.write_at(4, xy, 2);
}

Errore leggi_cinque(TargetFile& t) {
  std::uint8_t dest[5];
  return t.read_at(10, dest, 5);
}

// Truncates t.bin to n bytes just before its volta-th call of kind c.
std::function<void(FakeFileSystem&)> accorcia_prima(Chiamata c, int volta, off_t n) {
  return [=](FakeFileSystem& f) {
    f.prima = [&f, c, volta, n](Chiamata chiamata, const std::string& nome, int v) {
      if (chiamata == c && nome == "t.bin" && v == volta) {
        ASSERT_EQ(::truncate(f.percorso("t.bin").c_str(), n), 0);
      }
    };
  };
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, TargetFileTest,
    ::testing::Values(
        CasoBersaglio{"WriteFails", [](FakeFileSystem& f) { f.fallisci(Chiamata::pwrite, "t.bin", 1, ENOSPC); },
                      scrivi_xy, Errore::di_sistema(ENOSPC), kDati},
        CasoBersaglio{"WriteInterruptedIsMadeAgain",
                      [](FakeFileSystem& f) { f.fallisci(Chiamata::pwrite, "t.bin", 1, EINTR); }, scrivi_xy, Errore{},
                      "0123XY6789abcdefghij"},
        CasoBersaglio{"ReadFails", [](FakeFileSystem& f) { f.fallisci(Chiamata::pread, "t.bin", 1, EIO); },
                      leggi_cinque, Errore::di_sistema(EIO), kDati},
        // Shrunk after the open, before the read of the bytes to change.
        CasoBersaglio{"ShrinksBeforeTheRead", accorcia_prima(Chiamata::pread, 1, 12), leggi_cinque,
                      Errore{Causa::accorciato}, kDati.substr(0, 12)},
        CasoBersaglio{"ShrinksToNothing", accorcia_prima(Chiamata::pread, 1, 0), leggi_cinque,
                      Errore{Causa::accorciato}, ""},
        CasoBersaglio{"SyncFails", [](FakeFileSystem& f) { f.fallisci(Chiamata::fsync, "t.bin", 1, EIO); },
                      [](TargetFile& t) { return t.sync(); }, Errore::di_sistema(EIO), kDati},
        CasoBersaglio{"SyncInterruptedIsMadeAgain",
                      [](FakeFileSystem& f) {
                        f.fallisci(Chiamata::fsync, "t.bin", 1, EINTR);
                        f.fallisci(Chiamata::fsync, "t.bin", 2, EINTR);
                      },
                      [](TargetFile& t) { return t.sync(); }, Errore{}, kDati}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(TargetFileOpenTest, AFailedLookAtTheOpenFileIsAnError) {
  ScratchDir dir;
  dir.write("t.bin", kDati);
  FakeFileSystem files(dir.path());
  files.fallisci(Chiamata::fstat, "t.bin", 1, EIO);
  TargetFile bersaglio(files);
  EXPECT_EQ(bersaglio.open("t.bin"), Errore::di_sistema(EIO));
  EXPECT_FALSE(bersaglio.is_open());
  EXPECT_EQ(bersaglio.open("t.bin"), Errore{}) << "the next open is a fresh one";
  EXPECT_EQ(bersaglio.size(), kDati.size());
}

// Locks of flock(2)'s kind, as another process holds them (another open of
// the file is another holder, even in this process): shared ones go
// together, an exclusive one goes with none, a lock is given up with the
// close, and a wait for one ends once it is free.
TEST(TargetFileLock, SharedWithSharedExclusiveAlone) {
  FileFinti prova;
  prova.scrivi("t.bin", kDati);
  struct Caso {
    const char* nome;
    int altro;  // held by the other open; 0: none
    bool esclusivo;
    Errore atteso;
  };
  const Caso casi[] = {
      {"exclusive, none held", 0, true, Errore{}},
      {"shared, none held", 0, false, Errore{}},
      {"shared beside shared", LOCK_SH, false, Errore{}},
      {"exclusive beside shared", LOCK_SH, true, Errore::di_sistema(EWOULDBLOCK)},
      {"shared beside exclusive", LOCK_EX, false, Errore::di_sistema(EWOULDBLOCK)},
      {"exclusive beside exclusive", LOCK_EX, true, Errore::di_sistema(EWOULDBLOCK)},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    const int altro = ::open(prova.p("t.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(altro, 0);
    if (caso.altro != 0) {
      ASSERT_EQ(::flock(altro, caso.altro), 0);
    }
    TargetFile bersaglio(prova.file_system);
    ASSERT_EQ(bersaglio.open("t.bin"), Errore{});
    EXPECT_EQ(bersaglio.lock(caso.esclusivo, false), caso.atteso);
    if (caso.atteso) {
      ::close(altro);  // given up: the wait ends at once
      EXPECT_EQ(bersaglio.lock(caso.esclusivo, true), Errore{});
    } else {
      EXPECT_EQ(::flock(altro, LOCK_EX | LOCK_NB), -1)
          << "the lock taken excludes an exclusive one";
      ::close(altro);
    }
    EXPECT_EQ(bersaglio.close(), Errore{});
    const int dopo = ::open(prova.p("t.bin").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(dopo, LOCK_EX | LOCK_NB), 0) << "the close gave the lock up";
    ::close(dopo);
  }
}

TEST(TargetFileDeviceTest, ABlockDeviceOnlyWhenAskedForAndThenAsAFileOfItsSize) {
  ScratchDir d;
  std::string dati(8192, '\0');
  for (std::size_t i = 0; i < dati.size(); ++i) dati[i] = static_cast<char>(i % 199);
  d.write("immagine", dati);
  LoopDevice loop(d.file("immagine"));
  if (!loop.attached()) GTEST_SKIP() << loop.why_not();
  TargetFile bersaglio;
  EXPECT_EQ(bersaglio.open(loop.path()), Errore{Causa::non_ordinario});
  EXPECT_FALSE(bersaglio.is_open());
  ASSERT_EQ(bersaglio.open(loop.path(), true, true), Errore{});
  EXPECT_TRUE(bersaglio.block_device());
  EXPECT_EQ(bersaglio.size(), dati.size());
  const std::uint8_t nuovi[3] = {'x', 'y', 'z'};
  ASSERT_EQ(bersaglio.write_at(8189, nuovi, 3), Errore{});
  ASSERT_EQ(bersaglio.sync(), Errore{});
  std::uint8_t letti[4] = {};
  EXPECT_EQ(bersaglio.read_at(8188, letti, 4), Errore{});
  EXPECT_EQ(std::string(letti, letti + 4), std::string(1, dati[8188]) + "xyz");
  // Past the device's end a read meets it, as at a file's end.
  EXPECT_EQ(bersaglio.read_at(8190, letti, 4), Errore{Causa::accorciato});
  EXPECT_EQ(bersaglio.close(), Errore{});
}

}  // namespace
}  // namespace pelvaro::test
