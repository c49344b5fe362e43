// Directory search and streams: what matches, in which order, and which
// errors come back.

#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/fake_file_system.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

// The search record in f, as the DOS-style callers keep it; true when found.
bool trova(const std::string& modello, Filedes& f, int maschera) {
  std::optional<Filedes> trovato = findfirst(modello, maschera);
  if (trovato) f = std::move(*trovato);
  return trovato.has_value();
}

std::vector<std::string> tutti(const std::string& modello, int maschera) {
  std::vector<std::string> nomi;
  Filedes f;
  for (bool ok = trova(modello, f, maschera); ok; ok = findnext(f)) nomi.push_back(f.nome);
  return nomi;
}

TEST(FindfirstTest, StarDotStarMatchesEveryVisibleOrdinaryFileInByteOrder) {
  TempDir d;
  for (const char* n : {"b.txt", "A.TXT", "senzapunto", ".nascosto", "z\xC3\xA8.bin"}) scrivi(n, "x");
  ::mkdir("sotto", 0755);
  ::mkdir(".git", 0755);
  ASSERT_EQ(::symlink("b.txt", "collegamento"), 0);
  ASSERT_EQ(::symlink("manca", "rotto"), 0);
  ASSERT_EQ(::mkfifo("tubo", 0644), 0);
  EXPECT_EQ(tutti(d / "*.*", kFilesOnly),
            (std::vector<std::string>{"A.TXT", "b.txt", "collegamento", "senzapunto", "z\xC3\xA8.bin"}));
  EXPECT_EQ(tutti(d / "*.*", kWithDirectories),
            (std::vector<std::string>{"A.TXT", "b.txt", "collegamento", "senzapunto", "sotto", "z\xC3\xA8.bin"}));
  EXPECT_EQ(tutti(d / "?.txt", kFilesOnly), (std::vector<std::string>{"b.txt"}));
  EXPECT_TRUE(tutti(d / "*.zip", kFilesOnly).empty());
}

TEST(FindfirstTest, ANameTypedInFullIsLookedUpAsItIs) {
  TempDir d;
  scrivi("dati.bin", std::string(1234, 'x'));
  ::mkdir("cartella", 0755);
  ASSERT_EQ(::mkfifo("tubo", 0644), 0);
  Filedes f;
  ASSERT_TRUE(trova("dati.bin", f, kFilesOnly));
  EXPECT_EQ(f.nome, "dati.bin");
  EXPECT_EQ(f.grandezza, 1234u);
  EXPECT_FALSE(findnext(f));
  ASSERT_TRUE(trova(d / "dati.bin", f, kFilesOnly));
  EXPECT_EQ(f.nome, "dati.bin");
  EXPECT_FALSE(trova("cartella", f, kFilesOnly));
  EXPECT_TRUE(trova("cartella", f, kWithDirectories));
  EXPECT_FALSE(trova("tubo", f, kWithDirectories)) << "a FIFO is no ordinary file";
  EXPECT_FALSE(trova("manca", f, kWithDirectories));
  EXPECT_TRUE(trova(".", f, kWithDirectories));
}

TEST(FindfirstTest, SizesAreSixtyFourBit) {
  TempDir d;
  scrivi("grande", "");
  ASSERT_EQ(::truncate("grande", 6'000'000'000LL), 0);
  Filedes f;
  ASSERT_TRUE(trova("grande", f, kFilesOnly));
  EXPECT_EQ(f.grandezza, 6'000'000'000ULL);
  ASSERT_TRUE(trova(d / "gr*", f, kFilesOnly));
  EXPECT_EQ(f.grandezza, 6'000'000'000ULL);
}

TEST(InputFileTest, RefusesWhatIsNoOrdinaryFileWithoutHanging) {
  TempDir d;
  ASSERT_EQ(::mkfifo("tubo", 0644), 0);
  ::mkdir("cartella", 0755);
  InputFile f;
  EXPECT_EQ(f.open("tubo"), Errore{Causa::non_ordinario});
  EXPECT_EQ(f.open("cartella"), Errore::di_sistema(EISDIR));
  EXPECT_EQ(f.open("manca"), Errore::di_sistema(ENOENT));
  EXPECT_EQ(f.open("/dev/zero"), Errore{Causa::non_ordinario});
  EXPECT_FALSE(f.is_open());
}

TEST(InputFileTest, ReadsWholeBlocksAndZeroAtTheEnd) {
  TempDir d;
  scrivi("dati", "abcdefghij");
  InputFile f;
  ASSERT_EQ(f.open("dati"), Errore{});
  std::uint8_t buf[8];
  EXPECT_EQ(f.read(buf, 8), 8);
  EXPECT_EQ(f.read(buf, 8), 2);
  EXPECT_EQ(f.read(buf, 8), 0);
}

TEST(OutputFileTest, HoldsExactlyTheBytesGivenAndReportsAFailedWrite) {
  TempDir d;
  OutputFile out;
  ASSERT_EQ(out.open("codice"), Errore{});
  std::string dati = "-00000g8-065\n\r";
  dati += std::string(100000, '\xFF');
  out.write(dati.data(), dati.size());
  EXPECT_EQ(out.close(), Errore{});
  EXPECT_EQ(leggi("codice"), dati);

  OutputFile pieno;
  ASSERT_EQ(pieno.open("/dev/full"), Errore{});
  pieno.write("x", 1);
  EXPECT_EQ(pieno.close(), Errore::di_sistema(ENOSPC));
}

TEST(OutputFileTest, DiscardRemovesOnlyTheFileItCreated) {
  TempDir d;
  OutputFile out;
  ASSERT_EQ(out.open("mezzo"), Errore{});
  out.write("abc", 3);
  out.discard("mezzo");
  EXPECT_FALSE(esiste("mezzo"));

  OutputFile sostituito;
  ASSERT_EQ(sostituito.open("altro"), Errore{});
  ASSERT_EQ(::unlink("altro"), 0);
  scrivi("altro", "un file nuovo dello stesso nome");
  sostituito.discard("altro");
  EXPECT_EQ(leggi("altro"), "un file nuovo dello stesso nome");
  // Closed after a failed write, the file is still this stream's to discard.
  OutputFile chiuso;
  ASSERT_EQ(chiuso.open("chiuso"), Errore{});
  chiuso.write("abc", 3);
  EXPECT_EQ(chiuso.close(), Errore{});
  chiuso.discard("chiuso");
  EXPECT_FALSE(esiste("chiuso"));
}

// Faults met through the file system, at a chosen call.
TEST(FindfirstTest, ADirectoryThatCannotBeListedMatchesNothingAndAnEntryNotLookedAtIsLeftOut) {
  ScratchDir d;
  for (const char* n : {"a.bin", "b.bin", "c.bin"}) d.write(n, "x");
  FakeFileSystem files(d.path());
  files.fallisci(Chiamata::stat, "./b.bin", 1, EIO);
  std::optional<Filedes> f = findfirst("*.bin", kFilesOnly, files);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->nome, "a.bin");
  ASSERT_TRUE(findnext(*f));
  EXPECT_EQ(f->nome, "c.bin");
  EXPECT_FALSE(findnext(*f));

  files.fallisci(Chiamata::list, ".", 2, EIO);
  EXPECT_FALSE(findfirst("*.bin", kFilesOnly, files));
  EXPECT_TRUE(findfirst("*.bin", kFilesOnly, files)) << "only that listing failed";
  EXPECT_EQ(files.chiamate(Chiamata::list, "."), 3);
}

TEST(InputFileTest, AnInterruptedReadIsMadeAgainAndAFailedOneIsReported) {
  ScratchDir d;
  d.write("dati", "abcdefghij");
  FakeFileSystem files(d.path());
  files.fallisci(Chiamata::read, "dati", 1, EINTR);
  files.fallisci(Chiamata::read, "dati", 3, EIO);
  InputFile f(files);
  ASSERT_EQ(f.open("dati"), Errore{});
  std::uint8_t buf[4];
  EXPECT_EQ(f.read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, buf + 4), "abcd");
  EXPECT_EQ(f.read(buf, 4), -1);
  EXPECT_EQ(f.error(), Errore::di_sistema(EIO));
}

TEST(OutputFileTest, AFailedWriteIsReportedAtCloseAndTheFileIsStillDiscarded) {
  ScratchDir d;
  FakeFileSystem files(d.path());
  files.fallisci(Chiamata::write, "codice", 1, EIO);
  OutputFile out(files);
  ASSERT_EQ(out.open("codice"), Errore{});
  out.write("abc", 3);
  EXPECT_EQ(out.close(), Errore::di_sistema(EIO));
  ASSERT_TRUE(esiste(d.file("codice")));
  out.discard("codice");
  EXPECT_FALSE(esiste(d.file("codice")));

  // A removal that fails leaves the file; nothing else happens.
  files.fallisci(Chiamata::unlink, "resta", 1, EACCES);
  OutputFile resta(files);
  ASSERT_EQ(resta.open("resta"), Errore{});
  resta.discard("resta");
  EXPECT_TRUE(esiste(d.file("resta")));
}

TEST(MotivoErroreTest, ItalianReasons) {
  EXPECT_EQ(motivo_errore(Errore::di_sistema(ENOENT)), "non esiste");
  EXPECT_EQ(motivo_errore(Errore::di_sistema(EACCES)), "permesso negato");
  EXPECT_EQ(motivo_errore(Errore::di_sistema(ENOSPC)), "spazio esaurito sul disco");
  EXPECT_EQ(motivo_errore(Errore{Causa::non_ordinario}), "non \x8A un file ordinario");
  EXPECT_EQ(motivo_errore(Errore::di_sistema(12345)), "errore di sistema 12345");
}

}  // namespace
}  // namespace pelvaro::test
