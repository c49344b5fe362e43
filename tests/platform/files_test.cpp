// Directory search and streams: what matches, in which order, and which
// errors come back.

#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/fake_file_system.h"
#include "support/fifo_piena.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"
#include "support/test_pool.h"

namespace pelvaro::test {
namespace {

// The search record in f, as the DOS-style callers keep it; true when found.
bool trova(const std::string& modello, Filedes& f, int maschera) {
  // The record is moved into f only on success, so after a failed search f still holds what an
  // earlier one left there; callers go by the returned bool, not by f.
  Ottenuto<Filedes> trovato = findfirst(modello, maschera);
  if (trovato) f = std::move(*trovato);
  return static_cast<bool>(trovato);
}

// Drains one search: trova fills the record with the first match and findnext steps that same
// record forward until it returns false. A search that fails outright gives an empty list, just
// like one that matches nothing; perche below is the helper that tells the two apart.
std::vector<std::string> tutti(const std::string& modello, int maschera) {
  std::vector<std::string> nomi;
  Filedes f;
  for (bool ok = trova(modello, f, maschera); ok; ok = findnext(f)) nomi.push_back(f.nome);
  return nomi;
}

// The files are made by relative name and looked for under d, so the test relies on TempDir being
// the working directory while it lives.
TEST(FindfirstTest, StarDotStarMatchesEveryVisibleOrdinaryFileInByteOrder) {
  TempDir d;
  // "senzapunto" has no dot and must still match "*.*", as under DOS, while the leading dot of
  // ".nascosto" hides it.
  for (const char* n : {"b.txt", "A.TXT", "senzapunto", ".nascosto", "z\xC3\xA8.bin"}) scrivi(n, "x");
  ::mkdir("sotto", 0755);
  ::mkdir(".git", 0755);
  // A link counts as what it leads to: this one is listed under its own name as an ordinary file,
  // the dangling one below leads nowhere and is left out.
  ASSERT_EQ(::symlink("b.txt", "collegamento"), 0);
  ASSERT_EQ(::symlink("manca", "rotto"), 0);
  ASSERT_EQ(::mkfifo("tubo", 0644), 0);
  // Byte order puts "A.TXT" (0x41) before "b.txt" (0x62), and the name with bytes above 0x7F is
  // placed by its first byte, 'z'.
  EXPECT_EQ(tutti(d / "*.*", kFilesOnly),
            (std::vector<std::string>{"A.TXT", "b.txt", "collegamento", "senzapunto", "z\xC3\xA8.bin"}));
  // The wider mask adds "sotto" in its sorted place but not ".git": being hidden is decided apart
  // from the mask.
  EXPECT_EQ(tutti(d / "*.*", kWithDirectories),
            (std::vector<std::string>{"A.TXT", "b.txt", "collegamento", "senzapunto", "sotto", "z\xC3\xA8.bin"}));
  // Matching heeds case and "?" takes one character, so "A.TXT" stays out although its stem is one
  // letter too.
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
  // A name found as written is a search of one entry, so the next step ends it.
  EXPECT_FALSE(findnext(f));
  ASSERT_TRUE(trova(d / "dati.bin", f, kFilesOnly));
  EXPECT_EQ(f.nome, "dati.bin");
  EXPECT_FALSE(trova("cartella", f, kFilesOnly));
  EXPECT_TRUE(trova("cartella", f, kWithDirectories));
  EXPECT_FALSE(trova("tubo", f, kWithDirectories)) << "a FIFO is no ordinary file";
  EXPECT_FALSE(trova("manca", f, kWithDirectories));
  // "." is accepted when typed in full, although names with a leading dot are left out of pattern
  // matches.
  EXPECT_TRUE(trova(".", f, kWithDirectories));
}

TEST(FindfirstTest, SizesAreSixtyFourBit) {
  TempDir d;
  scrivi("grande", "");
  // truncate extends the file without writing 6 GB of data. The size is over 2^32 = 4294967296, so
  // a record cut to 32 bits would show 1705032704.
  ASSERT_EQ(::truncate("grande", 6'000'000'000LL), 0);
  Filedes f;
  ASSERT_TRUE(trova("grande", f, kFilesOnly));
  EXPECT_EQ(f.grandezza, 6'000'000'000ULL);
  // The same size again through a pattern, since a name in full and a directory search may fill
  // the record by different paths.
  ASSERT_TRUE(trova(d / "gr*", f, kFilesOnly));
  EXPECT_EQ(f.grandezza, 6'000'000'000ULL);
}

// The FIFO has no writer, and a plain blocking open for reading would wait for one for ever: a
// hang here is the failure being tested for.
TEST(InputFileTest, RefusesWhatIsNoOrdinaryFileWithoutHanging) {
  TempDir d;
  ASSERT_EQ(::mkfifo("tubo", 0644), 0);
  ::mkdir("cartella", 0755);
  InputFile f;
  EXPECT_EQ(f.open("tubo"), Errore{Causa::non_ordinario});
  // A directory comes back as the system's own EISDIR, unlike the FIFO and the character device,
  // which give the cause non_ordinario.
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
  // Ten bytes through a buffer of eight: 8, then the 2 left, then 0 for the end. A short count is
  // no error.
  EXPECT_EQ(f.read(buf, 8), 8);
  EXPECT_EQ(f.read(buf, 8), 2);
  EXPECT_EQ(f.read(buf, 8), 0);
}

// Read independently of the code under test: what a read of `path` gives.
std::string letto_da(const std::string& path) {
  // Reads to the end of the stream without asking for the size, which is what pseudo-files
  // misstate. A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of /proc says it is empty and gives bytes, one of /sys says a page
// and gives fewer: what it gave, with its size, is what is read; a file
// that is empty indeed stays so.
TEST(InputFileTest, AFileThatSaysItIsEmptyButGivesBytesIsReadAsWhatItGives) {
  const struct {
    const char* nome;
    off_t detta;  // the size its stat says
  } casi[] = {{"/proc/version", 0}, {"/sys/devices/system/cpu/possible", 4096}};
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.nome);
    struct stat st {};
    // Where the system lacks this file or states another size, only this case is passed over: a
    // GTEST_SKIP would also drop the other one and the empty file checked after the loop.
    if (::stat(caso.nome, &st) != 0 || st.st_size != caso.detta) {
      std::cout << "skipped: " << caso.nome << " is not here as a pseudo-file\n";
      continue;
    }
    const std::string atteso = letto_da(caso.nome);
    ASSERT_FALSE(atteso.empty());
    // Below 4096 the /sys file really gives less than the page its stat claims, so a size taken
    // from stat would be wrong.
    ASSERT_LT(atteso.size(), 4096u);
    InputFile f;
    ASSERT_EQ(f.open(caso.nome), Errore{});
    EXPECT_TRUE(f.snapshot());
    EXPECT_EQ(f.size(), atteso.size());
    // Ten bytes of room beyond the expected end, so that a read giving too much shows in the
    // count.
    std::string letto(atteso.size() + 10, '\0');
    const long long n = f.read(reinterpret_cast<std::uint8_t*>(letto.data()), letto.size());
    ASSERT_EQ(n, static_cast<long long>(atteso.size()));
    EXPECT_TRUE(letto.substr(0, atteso.size()) == atteso);
    EXPECT_EQ(f.check_unchanged(), Errore{}) << "the copy holds still";
  }

  TempDir d;
  scrivi("vuoto", "");
  InputFile vuoto;
  ASSERT_EQ(vuoto.open("vuoto"), Errore{});
  EXPECT_FALSE(vuoto.snapshot());
  EXPECT_EQ(vuoto.size(), 0u);
}

TEST(FindfirstTest, ANameThatExistsAsWrittenIsTakenBeforeAnyPattern) {
  TempDir d;
  // The two sizes tell which file was taken: 10000 for the name as written, 500 for the other.
  scrivi("q?", std::string(10000, 'q'));
  scrivi("q!", std::string(500, 'q'));
  Filedes f;
  // Taken as a pattern, "q?" would match both files and give "q!" first, as '!' (0x21) sorts
  // before '?' (0x3F).
  ASSERT_TRUE(trova("q?", f, kFilesOnly));
  EXPECT_EQ(f.nome, "q?");
  EXPECT_EQ(f.grandezza, 10000u);
  EXPECT_FALSE(findnext(f));
  // Without a file of that name, the pattern: "q!" sorts first.
  ASSERT_TRUE(trova("q*", f, kFilesOnly));
  EXPECT_EQ(f.nome, "q!");
  // findname never takes a name as a pattern.
  EXPECT_FALSE(findname("q*", kFilesOnly));
  ASSERT_TRUE(findname(d / "q?", kFilesOnly));
  EXPECT_EQ(findname(d / "q?", kFilesOnly)->grandezza, 10000u);
}

TEST(FindfirstTest, ADirectoryNameMayEndInSlashes) {
  TempDir d;
  ::mkdir("sotto", 0755);
  scrivi("dati.bin", "x");
  Filedes f;
  ASSERT_TRUE(trova("sotto/", f, kWithDirectories));
  EXPECT_EQ(f.nome, "sotto");
  ASSERT_TRUE(trova(d / "sotto//", f, kWithDirectories));
  // The record carries the bare last component, with every trailing slash dropped.
  EXPECT_EQ(f.nome, "sotto");
  EXPECT_FALSE(trova("sotto/", f, kFilesOnly));
  EXPECT_FALSE(trova("dati.bin/", f, kWithDirectories)) << "a file's name with a slash leads nowhere";
}

// Why a search, or a look-up of the name as written, found nothing: nothing
// when it found something.
Errore perche(const std::string& modello, int maschera, bool com_e = false, FileSystem& fs = real_file_system()) {
  // com_e picks the look-up of the name as written, where "*" and "?" mean nothing special;
  // otherwise the full search runs, patterns included.
  const Ottenuto<Filedes> r = com_e ? findname(modello, maschera, fs) : findfirst(modello, maschera, fs);
  return r ? Errore{} : r.errore();
}
constexpr Errore kNonTrovato{Causa::non_trovato, 0};

TEST(WhyNotFoundTest, NamesWhatTheSystemSaidAndNotFoundForAMissingName) {
  TempDir d;
  scrivi("dati.bin", "x");
  ::mkdir("sotto", 0755);
  // A missing name, or a missing directory on the way to it, becomes the cause non_trovato and not
  // the system's ENOENT; other failures, such as ENOTDIR below, keep their errno.
  EXPECT_EQ(perche("manca", kWithDirectories), kNonTrovato);
  EXPECT_EQ(perche("manca/*.*", kFilesOnly), kNonTrovato);
  EXPECT_EQ(perche("sotto", kFilesOnly), kNonTrovato) << "not admitted by the mask is no system error";
  EXPECT_EQ(perche("sotto/*.*", kFilesOnly), kNonTrovato) << "an empty directory";
  EXPECT_EQ(perche("dati.bin/x", kFilesOnly), Errore::di_sistema(ENOTDIR));
  EXPECT_EQ(perche("dati.bin/*.*", kFilesOnly), Errore::di_sistema(ENOTDIR));
  EXPECT_EQ(perche("dati.bin/q*", kFilesOnly, true), Errore::di_sistema(ENOTDIR));
  EXPECT_EQ(perche("dati.bin", kFilesOnly), Errore{}) << "found";
}

// A search that finds nothing says why from what it saw: each entry is
// looked at once, not again to learn why.
TEST(WhyNotFoundTest, ASearchThatFindsNothingLooksAtEachEntryOnce) {
  ScratchDir d;
  for (int i = 0; i < 300; ++i) {
    const std::string sotto = d.path() + "/d" + std::to_string(i);
    ASSERT_EQ(::mkdir(sotto.c_str(), 0755), 0);
  }
  FakeFileSystem files(d.path());
  EXPECT_EQ(perche("*.*", kFilesOnly, false, files), kNonTrovato) << "only directories";
  int sguardi = 0;
  // The fake counts calls by the name they were given, and a pattern without a directory looks at
  // its entries as "./name". A second pass to find the reason would bring the sum to 600.
  for (int i = 0; i < 300; ++i) sguardi += files.chiamate(Chiamata::stat, "./d" + std::to_string(i));
  EXPECT_EQ(sguardi, 300);
}

TEST(WhyNotFoundTest, NamesAPermissionThatIsMissing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root is never refused";
  TempDir d;
  ::mkdir("chiusa", 0755);
  scrivi("chiusa/a.bin", "x");
  ::mkdir("illeggibile", 0755);
  scrivi("illeggibile/a.bin", "x");
  ASSERT_EQ(::chmod("chiusa", 0666), 0);       // no search permission
  ASSERT_EQ(::chmod("illeggibile", 0333), 0);  // no read permission
  EXPECT_EQ(perche("chiusa/a.bin", kFilesOnly), Errore::di_sistema(EACCES));
  EXPECT_EQ(perche("chiusa/*.*", kFilesOnly), Errore::di_sistema(EACCES));
  EXPECT_EQ(perche("illeggibile/*.*", kFilesOnly), Errore::di_sistema(EACCES));
  ::chmod("chiusa", 0755);
  ::chmod("illeggibile", 0755);
}

TEST(ListDirectoryTest, EveryNameAndWhatItLeadsTo) {
  TempDir d;
  scrivi("a.bin", "x");
  scrivi(".nascosto", "x");
  ASSERT_EQ(::symlink("a.bin", "collegamento"), 0);
  const DirectoryEntries e = list_directory(".");
  std::vector<std::string> nomi = e.names;
  // Sorted before comparing, so that the test does not depend on the order in which the directory
  // gives its names. Hidden names are included here, unlike in a pattern search.
  std::sort(nomi.begin(), nomi.end());
  EXPECT_EQ(nomi, (std::vector<std::string>{".nascosto", "a.bin", "collegamento"}));
  const std::optional<FileIdentity> a = identity_of("a.bin");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(std::count(e.identities.begin(), e.identities.end(), *a), 2) << "the link leads to a.bin";
  // A directory that cannot be listed gives empty lists and no error.
  EXPECT_TRUE(list_directory("manca").names.empty());
}

// Faults met through the file system, at a chosen call.
TEST(FindfirstTest, ADirectoryThatCannotBeListedMatchesNothingAndAnEntryNotLookedAtIsLeftOut) {
  ScratchDir d;
  for (const char* n : {"a.bin", "b.bin", "c.bin"}) d.write(n, "x");
  FakeFileSystem files(d.path());
  // The entry that fails lies between two good ones, so the search must go on past it rather than
  // stop.
  files.fallisci(Chiamata::stat, "./b.bin", 1, EIO);
  Ottenuto<Filedes> f = findfirst("*.bin", kFilesOnly, files);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->nome, "a.bin");
  ASSERT_TRUE(findnext(*f));
  EXPECT_EQ(f->nome, "c.bin");
  EXPECT_FALSE(findnext(*f));

  // The fake counts calls from its creation, not from this line: the search above made the first
  // listing, so the second is the one that fails.
  files.fallisci(Chiamata::list, ".", 2, EIO);
  EXPECT_FALSE(findfirst("*.bin", kFilesOnly, files));
  EXPECT_TRUE(findfirst("*.bin", kFilesOnly, files)) << "only that listing failed";
  // One listing for each findfirst: findnext goes on from what was already read, and a failed
  // listing is not tried again.
  EXPECT_EQ(files.chiamate(Chiamata::list, "."), 3);
}

TEST(FindfirstTest, ALargeDirectoryIsFoundAsASmallOneIs) {
  // Large enough to be looked at by three threads: the same entries, in
  // the same order, with their own sizes, and an entry that cannot be
  // looked at left out wherever it falls.
  ScratchDir d;
  std::vector<std::pair<std::string, std::uint64_t>> attesi;
  std::string guasto;  // the entry that cannot be looked at
  for (int i = 0; i < 10000; ++i) {
    std::string n = "f";
    // 7919 shares no factor with 10000, so each number from 0 to 9999 comes up once, out of order:
    // 0, 7919, 5838 and so on. Names stay unique and are not created in sorted order.
    n += std::to_string(i * 7919 % 10000);
    n += i % 3 == 0 ? ".txt" : ".bin";
    // Sizes run from 0 to 12, so a size attached to the wrong entry is likely to show.
    d.write(n, std::string(static_cast<std::size_t>(i % 13), 'x'));
    // The index must not be a multiple of 3, or the entry would be a .txt the pattern never
    // reaches. 5003 leaves 2, giving "f8757.bin"; the assert further down guards this.
    if (i == 5003) guasto = n;
    if (n.ends_with(".bin") && i != 5003) attesi.emplace_back(n, i % 13);
  }
  d.write(".nascosto.bin", "x");
  std::string sotto = d.path();
  sotto += "/cartella.bin";
  ASSERT_EQ(::mkdir(sotto.c_str(), 0755), 0);
  // std::string compares as unsigned bytes, the order the search promises: "f1.bin" comes before
  // "f10.bin" because '.' is less than '0'.
  std::sort(attesi.begin(), attesi.end());
  FakeFileSystem files(d.path());
  ASSERT_TRUE(guasto.ends_with(".bin"));
  files.fallisci(Chiamata::stat, "./" + guasto, 1, EIO);
  Ottenuto<Filedes> f = findfirst("*.bin", kFilesOnly, files, &test_pool());
  ASSERT_TRUE(f);
  std::vector<std::pair<std::string, std::uint64_t>> trovati;
  // findfirst has already put the first match in the record, so it is taken before findnext moves
  // on.
  do {
    trovati.emplace_back(f->nome, f->grandezza);
  } while (findnext(*f));
  EXPECT_EQ(trovati, attesi);
}

TEST(InputFileTest, AnInterruptedReadIsMadeAgainAndAFailedOneIsReported) {
  ScratchDir d;
  d.write("dati", "abcdefghij");
  FakeFileSystem files(d.path());
  // The numbers count calls to the file system, not to f.read. Call 1 is interrupted and call 2,
  // its repeat, gives "abcd", both inside the first f.read; call 3 is the second f.read and fails.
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

// Bytes no two neighbouring positions of which agree, so that a byte out of
// place shows.
std::string sequenza(std::size_t n) {
  std::string dati(n, '\0');
  // The i / 251 term breaks the repeat every 256 bytes that i * 7 alone would have: position 0
  // holds 0, position 256 holds 1 and position 4096 holds 16. Whole blocks that are swapped or
  // doubled therefore show too.
  for (std::size_t i = 0; i < n; ++i) dati[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return dati;
}

std::string leggi_tutto(InputFile& f) {
  std::string letti;
  std::uint8_t buf[4096];
  // Stops at the end and at an error alike. A failed read leaves the text short, which the callers
  // catch by comparing it with all the data.
  for (long long r; (r = f.read(buf, sizeof buf)) > 0;) letti.append(buf, buf + r);
  return letti;
}

TEST(BlockDeviceTest, NamedAsItIsItIsAdmittedAndOpenedWithTheDevicesSize) {
  ScratchDir d;
  // 8192 is a whole number of 512-byte sectors, so the device is exactly as large as the file
  // behind it.
  const std::string dati = sequenza(8192);
  d.write("immagine", dati);
  LoopDevice loop(d.file("immagine"));
  if (!loop.attached()) GTEST_SKIP() << loop.why_not();

  // The search of files leaves it out unless it is asked for, and a pattern
  // never takes one.
  EXPECT_EQ(findname(loop.path(), kFilesOnly).errore(), Errore{Causa::non_trovato});
  // Asking for directories does not let devices in: only kBlockDevices does, and only for a name
  // in full.
  EXPECT_EQ(findfirst(loop.path(), kWithDirectories).errore(), Errore{Causa::non_trovato});
  Ottenuto<Filedes> trovato = findfirst(loop.path(), kFilesOnly | kBlockDevices);
  ASSERT_TRUE(trovato);
  EXPECT_EQ(trovato->nome, loop.path().substr(loop.path().rfind('/') + 1));
  EXPECT_FALSE(findfirst("/dev/loop*", kFilesOnly | kBlockDevices));

  EXPECT_EQ(open_regular(loop.path(), false).errore, Errore{Causa::non_ordinario});
  OpenedFile aperto = open_device_or_regular(loop.path(), false);
  ASSERT_EQ(aperto.errore, Errore{});
  EXPECT_TRUE(aperto.block_device);
  // On Linux stat gives a block device a size of 0, so this one has to come from the device
  // itself.
  EXPECT_EQ(aperto.size, dati.size());
  EXPECT_EQ(size_now(real_file_system(), aperto.fd.get()), static_cast<long long>(dati.size()));

  InputFile f;
  // Devices are refused unless the second argument admits them, and the refusal leaves f fit to be
  // opened again.
  EXPECT_EQ(f.open(loop.path()), Errore{Causa::non_ordinario});
  ASSERT_EQ(f.open(loop.path(), true), Errore{});
  EXPECT_TRUE(f.block_device());
  EXPECT_EQ(f.size(), dati.size());
  EXPECT_EQ(f.check_unchanged(), Errore{});
  EXPECT_EQ(leggi_tutto(f), dati);
}

TEST(BlockDeviceTest, ADeviceThatCannotTellItsSizeIsNotOpened) {
  ScratchDir d;
  d.write("immagine", sequenza(4096));
  LoopDevice loop(d.file("immagine"));
  if (!loop.attached()) GTEST_SKIP() << loop.why_not();
  FakeFileSystem files(d.path());
  // Each open asks the device for its size once: the first open meets this fault, the second
  // succeeds, and check_unchanged makes the third call, which the later fault is set on.
  files.fallisci(Chiamata::device_size, loop.path(), 1, EIO);
  InputFile f(files);
  EXPECT_EQ(f.open(loop.path(), true), Errore::di_sistema(EIO));
  EXPECT_FALSE(f.is_open());
  ASSERT_EQ(f.open(loop.path(), true), Errore{});
  // A size the device no longer tells is a change, not a match.
  files.fallisci(Chiamata::device_size, loop.path(), 3, EIO);
  EXPECT_EQ(f.check_unchanged(), Errore::di_sistema(EIO));
}

struct CasoFlusso {
  const char* nome;
  std::size_t byte;
  Chiamata chiamata;  // the call made to fail, on `su`, the volta-th time
  const char* su;
  // Counted from 1; with 0 no fault is set, and chiamata, su and numero are not used.
  int volta;
  int numero;
  Errore atteso;      // what open_stream gives back
  bool copia;         // and whether it says the copy failed
};
// googletest finds this by its name and signature; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const CasoFlusso& caso, std::ostream* os) { *os << caso.nome; }

class InputFileStreamTest : public ::testing::TestWithParam<CasoFlusso> {};

TEST_P(InputFileStreamTest, IsReadWholeIntoAnUnnamedCopyOrSaysWhyNot) {
  const CasoFlusso& caso = GetParam();
  ScratchDir d;
  FakeFileSystem files(d.path());
  ASSERT_EQ(files.mkdir("spool", 0700), 0);
  const std::string dati = sequenza(caso.byte);
  FifoPiena fifo(files, "tubo", dati);
  // Set before open_stream, which reads the FIFO to its end and writes the copy within that one
  // call.
  if (caso.volta > 0) files.fallisci(caso.chiamata, caso.su, caso.volta, caso.numero);

  InputFile f(files);
  const StreamError e = f.open_stream("tubo", "spool");
  EXPECT_EQ(e.errore, caso.atteso);
  EXPECT_EQ(e.copy, caso.copia);
  // An Errore tests true when it holds an error, so this is the branch of the cases that must
  // succeed.
  if (!caso.atteso) {
    ASSERT_TRUE(f.is_open());
    EXPECT_TRUE(f.stream());
    EXPECT_FALSE(f.snapshot());
    EXPECT_EQ(f.size(), dati.size());
    EXPECT_EQ(f.check_unchanged(), Errore{});
    EXPECT_EQ(leggi_tutto(f), dati);
  } else {
    EXPECT_FALSE(f.is_open());
  }
  // The copy never had a name, whatever became of it.
  EXPECT_EQ(files.list("spool"), std::vector<std::string>{});
}

// 600000 bytes are far more than the 64 KiB a Linux pipe holds by default, so the copy takes
// several reads and the faults set on a second call are reached. copia is true only for the failed
// write: a fault in reading the FIFO is the source's, not the copy's. A refused unnamed file is no
// error to the caller.
INSTANTIATE_TEST_SUITE_P(
    Tabella, InputFileStreamTest,
    ::testing::Values(
        CasoFlusso{"Empty", 0, Chiamata::read, "", 0, 0, Errore{}, false},
        CasoFlusso{"Small", 10, Chiamata::read, "", 0, 0, Errore{}, false},
        CasoFlusso{"InSeveralPieces", 600000, Chiamata::read, "", 0, 0, Errore{}, false},
        CasoFlusso{"AnInterruptedReadIsMadeAgain", 600000, Chiamata::read, "tubo", 1, EINTR, Errore{}, false},
        CasoFlusso{"AReadFault", 600000, Chiamata::read, "tubo", 2, EIO, Errore::di_sistema(EIO), false},
        CasoFlusso{"ADiskThatFills", 600000, Chiamata::write, "spool", 2, ENOSPC, Errore::di_sistema(ENOSPC), true},
        // Where the directory holds no unnamed file, memory does.
        CasoFlusso{"NoUnnamedFileInTheDirectory", 600000, Chiamata::open, "spool", 1, EOPNOTSUPP, Errore{}, false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(InputFileStreamTest, ANameThatIsNoStreamIsRefused) {
  ScratchDir d;
  d.write("dati", "abc");
  FakeFileSystem files(d.path());
  InputFile f(files);
  EXPECT_EQ(f.open_stream("dati", d.path()).errore, Errore{Causa::non_ordinario});
  EXPECT_EQ(f.open_stream("manca", d.path()).errore, Errore::di_sistema(ENOENT));
  EXPECT_FALSE(f.is_open());
  EXPECT_FALSE(names_stream("dati", files));
  // mkfifo is called directly and knows nothing of the fake's root, so it needs the real path that
  // percorso gives.
  ASSERT_EQ(::mkfifo(files.percorso("tubo").c_str(), 0600), 0);
  EXPECT_TRUE(names_stream("tubo", files));
}

TEST(MotivoErroreTest, ItalianReasons) {
  EXPECT_EQ(motivo_errore(Errore::di_sistema(ENOENT)), "non esiste");
  EXPECT_EQ(motivo_errore(Errore::di_sistema(EACCES)), "permesso negato");
  EXPECT_EQ(motivo_errore(Errore::di_sistema(ENOSPC)), "spazio esaurito sul disco");
  // The text is not UTF-8: 0x8A stands alone as a single-byte character, so the comparison is of
  // raw bytes.
  EXPECT_EQ(motivo_errore(Errore{Causa::non_ordinario}), "non \x8A un file ordinario");
  EXPECT_EQ(motivo_errore(Errore::di_sistema(12345)), "errore di sistema 12345");
  // A read of /proc/kmsg without data ready.
  EXPECT_EQ(motivo_errore(Errore::di_sistema(EAGAIN)), "niente da leggere per ora (risorsa non disponibile)");
  EXPECT_EQ(motivo_errore(Errore::di_sistema(EXDEV)), "collegamento tra file system diversi");
  // Every errno the system names is named in words, never by its number alone.
  for (int n = 1; n < 134; ++n) {
    // glibc gives null for numbers with no errno behind them; those may fall back to the bare
    // number, as 12345 does above.
    if (::strerrordesc_np(n) == nullptr) continue;
    const std::string motivo = motivo_errore(Errore::di_sistema(n));
    EXPECT_NE(motivo, "errore di sistema " + std::to_string(n)) << n;
    // A NUL inside the text would cut it short wherever it is handled as a C string.
    EXPECT_TRUE(std::all_of(motivo.begin(), motivo.end(), [](char c) { return c != '\0'; })) << n;
  }
  // An errno without Italian words of its own still gets the number followed by glibc's English
  // description, which is how it passes the loop above.
  EXPECT_EQ(motivo_errore(Errore::di_sistema(EL2HLT)), "errore di sistema " + std::to_string(EL2HLT) + " (Level 2 halted)");
}

}  // namespace
}  // namespace pelvaro::test
