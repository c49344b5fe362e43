// The atomic output file: its content reaches the real name whole, by one
// rename, or not at all; its temporary file never outlives it, not even
// through a terminating signal. A new file takes a free name only, whole
// and on the disk, or leaves nothing.

#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/fake_file_system.h"
#include "support/limite_file.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

// In a forked child, before the signal is raised: a test run as a
// background job inherits SIGINT ignored, which the handlers respect. A
// handler an earlier test installed stays.
void segnali_di_partenza() {
  struct sigaction predefinita {};
  predefinita.sa_handler = SIG_DFL;
  sigemptyset(&predefinita.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGABRT}) {
    struct sigaction ora {};
    if (::sigaction(sig, nullptr, &ora) == 0 && ora.sa_handler == SIG_IGN) ::sigaction(sig, &predefinita, nullptr);
  }
  sigset_t nessuno;
  sigemptyset(&nessuno);
  ::sigprocmask(SIG_SETMASK, &nessuno, nullptr);
}

TEST(AtomicFileTest, TheRealNameGetsTheWholeContentOnlyAtTheCommit) {
  TempDir d;
  scrivi("codice", "vecchio");
  AtomicFile f;
  ASSERT_EQ(f.open("codice"), Errore{});
  std::string dati = "-00000g8-065";
  dati += std::string(200000, '\xFF');  // past the write buffer
  f.write(dati.data(), dati.size());
  EXPECT_EQ(leggi("codice"), "vecchio") << "nothing under the real name before the commit";
  const std::vector<std::string> nascosti = nomi_nascosti();
  ASSERT_EQ(nascosti.size(), 1u);
  EXPECT_TRUE(nascosti[0].starts_with(kTemporaryPrefix)) << nascosti[0];
  EXPECT_EQ("./" + nascosti[0], "./" + f.temporary_path());

  EXPECT_EQ(f.commit(true), Errore{});
  EXPECT_EQ(leggi("codice"), dati);
  EXPECT_TRUE(nomi_nascosti().empty());
  EXPECT_FALSE(f.is_open());
}

TEST(AtomicFileTest, TheTemporaryFileIsBesideTheRealOneWithThePermissionsGiven) {
  TempDir d;
  ::mkdir("sotto", 0755);
  AtomicFile f;
  ASSERT_EQ(f.open("sotto/codice", 0640u), Errore{});
  EXPECT_TRUE(f.temporary_path().starts_with(std::string("sotto/") + kTemporaryPrefix)) << f.temporary_path();
  f.write("abc", 3);
  ASSERT_EQ(f.commit(false), Errore{});
  struct stat st {};
  ASSERT_EQ(::stat("sotto/codice", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(leggi("sotto/codice"), "abc");
  EXPECT_TRUE(nomi_nascosti("sotto").empty());

  // The same object serves file after file.
  ASSERT_EQ(f.open("sotto/altro"), Errore{});
  f.write("de", 2);
  ASSERT_EQ(f.commit(false), Errore{});
  EXPECT_EQ(leggi("sotto/altro"), "de");
  EXPECT_TRUE(nomi_nascosti("sotto").empty());
}

TEST(AtomicFileTest, DiscardAndAFailedWriteLeaveTheRealNameAsItWas) {
  TempDir d;
  scrivi("codice", "");
  {
    AtomicFile f;
    ASSERT_EQ(f.open("codice"), Errore{});
    f.write("mezzo", 5);
    f.discard();
    EXPECT_EQ(leggi("codice"), "");
    EXPECT_TRUE(nomi_nascosti().empty());
    // Going out of scope discards as well.
    ASSERT_EQ(f.open("codice"), Errore{});
    f.write("mezzo", 5);
  }
  EXPECT_EQ(leggi("codice"), "");
  EXPECT_TRUE(nomi_nascosti().empty());

  AtomicFile f;
  Errore e;
  {
    const LimiteFile limite(100);
    if (!limite.ok()) GTEST_SKIP() << "no file size limit here";
    ASSERT_EQ(f.open("codice"), Errore{});
    const std::string dati(1000, 'x');
    f.write(dati.data(), dati.size());
    e = f.commit(true);
  }
  EXPECT_EQ(e, Errore::di_sistema(EFBIG));
  EXPECT_EQ(leggi("codice"), "");
  EXPECT_TRUE(nomi_nascosti().empty());
  EXPECT_EQ(f.open("manca/codice"), Errore::di_sistema(ENOENT));
}

TEST(AtomicFileTest, ASmallContentGoesStraightToAFreeNameAndAnyOtherByRename) {
  TempDir d;
  const std::string blocco(360, '\xFF');
  AtomicFile f;
  ASSERT_EQ(f.open("libero", std::nullopt, true), Errore{});
  f.write(blocco.data(), blocco.size());
  EXPECT_FALSE(esiste("libero"));
  EXPECT_TRUE(nomi_nascosti().empty()) << "kept in memory until the commit";
  ASSERT_EQ(f.commit(false), Errore{});
  EXPECT_EQ(leggi("libero"), blocco);

  // A name that exists (emptied beforehand) is replaced by a rename...
  scrivi("preso", "");
  ASSERT_EQ(f.open("preso", std::nullopt, true), Errore{});
  f.write(blocco.data(), blocco.size());
  ASSERT_EQ(f.commit(false), Errore{});
  EXPECT_EQ(leggi("preso"), blocco);
  EXPECT_TRUE(nomi_nascosti().empty());
  // ...unless the emptied file itself is given: then it takes the one write.
  scrivi("vuotato", "");
  const std::optional<FileIdentity> prima = identity_of("vuotato");
  ASSERT_EQ(f.open("vuotato", std::nullopt, true, FileDescriptor(::open("vuotato", O_WRONLY | O_CLOEXEC))), Errore{});
  f.write(blocco.data(), blocco.size());
  ASSERT_EQ(f.commit(false), Errore{});
  EXPECT_EQ(leggi("vuotato"), blocco);
  EXPECT_EQ(identity_of("vuotato"), prima) << "the same file, written in place";

  // A content that outgrows memory goes to a temporary file as it comes.
  const std::string grande(100000, 'g');
  ASSERT_EQ(f.open("grande", std::nullopt, true), Errore{});
  f.write(grande.data(), grande.size());
  EXPECT_EQ(nomi_nascosti().size(), 1u);
  EXPECT_FALSE(esiste("grande"));
  ASSERT_EQ(f.commit(false), Errore{});
  EXPECT_EQ(leggi("grande"), grande);
  EXPECT_TRUE(nomi_nascosti().empty());

  // A straight write that fails leaves no part of it under the name.
  {
    const LimiteFile limite(100);
    if (!limite.ok()) GTEST_SKIP() << "no file size limit here";
    ASSERT_EQ(f.open("corto", std::nullopt, true), Errore{});
    f.write(blocco.data(), blocco.size());
    EXPECT_EQ(f.commit(false), Errore::di_sistema(EFBIG));
    scrivi("corto_vuotato", "");
    ASSERT_EQ(f.open("corto_vuotato", std::nullopt, true,
                     FileDescriptor(::open("corto_vuotato", O_WRONLY | O_CLOEXEC))),
              Errore{});
    f.write(blocco.data(), blocco.size());
    EXPECT_EQ(f.commit(false), Errore::di_sistema(EFBIG));
  }
  EXPECT_FALSE(esiste("corto"));
  EXPECT_EQ(leggi("corto_vuotato"), "") << "emptied again";
}

// A file begun to be thrown away (a code asked for on the null device):
// written and committed like any other, from any thread's buffer, and
// nothing is created anywhere.
TEST(AtomicFileTest, AFileBegunDiscardingKeepsNothing) {
  TempDir d;
  AtomicFile f;
  f.open_discarding();
  EXPECT_TRUE(f.is_open());
  EXPECT_EQ(f.prepare_for(SIZE_MAX), Errore{});
  const std::string grande(200000, 'g');
  f.write(grande.data(), grande.size());
  EXPECT_EQ(f.commit(true), Errore{});
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(std::filesystem::is_empty(d.path())) << "no file, no temporary file";
  // The next file begun the usual way is a real one again.
  ASSERT_EQ(f.open("codice"), Errore{});
  f.write("x", 1);
  ASSERT_EQ(f.commit(false), Errore{});
  EXPECT_EQ(leggi("codice"), "x");
}

// In a child, so that the signal ends only the child.
TEST(AtomicFileTest, ATerminatingSignalRemovesTheTemporaryFileAndSigkillCannot) {
  TempDir d;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGABRT, SIGKILL}) {
    SCOPED_TRACE(sig);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      segnali_di_partenza();
      const rlimit nessuno{0, 0};  // no core file from the abort
      ::setrlimit(RLIMIT_CORE, &nessuno);
      AtomicFile f;
      if (f.open("codice")) ::_exit(3);
      f.write("mezzo", 5);
      ::raise(sig);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(esiste("codice"));
    const std::vector<std::string> nascosti = nomi_nascosti();
    if (sig == SIGKILL) {
      EXPECT_EQ(nascosti.size(), 1u);
      for (const std::string& n : nascosti) ::unlink(n.c_str());
    } else {
      EXPECT_TRUE(nascosti.empty()) << nascosti.front();
    }
  }
}

// Each call the commit makes fails in its turn, through the fake file
// system: the error comes back, the real name keeps what it held, and no
// temporary file is left.
struct CasoGuasto {
  const char* nome;
  Chiamata chiamata;
  bool sul_temporaneo;  // the call names the temporary file, not the real one
  int numero;
};
void PrintTo(const CasoGuasto& caso, std::ostream* os) { *os << caso.nome; }

class AtomicFileGuastoTest : public ::testing::TestWithParam<CasoGuasto> {};

TEST_P(AtomicFileGuastoTest, AFailedCallAtTheCommitLeavesTheRealNameAsItWas) {
  const CasoGuasto& caso = GetParam();
  ScratchDir d;
  d.write("codice", "vecchio");
  FakeFileSystem files(d.path());
  AtomicFile f(files);
  ASSERT_EQ(f.open("codice"), Errore{});
  const std::string temporaneo = f.temporary_path();
  ASSERT_FALSE(temporaneo.empty());
  files.fallisci(caso.chiamata, caso.sul_temporaneo ? temporaneo : "codice", 1, caso.numero);
  f.write("abc", 3);
  EXPECT_EQ(f.commit(true), Errore::di_sistema(caso.numero));
  EXPECT_EQ(leggi(d.file("codice")), "vecchio");
  EXPECT_EQ(nomi_nascosti(d.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Tabella, AtomicFileGuastoTest,
                         ::testing::Values(CasoGuasto{"Write", Chiamata::write, true, EIO},
                                           CasoGuasto{"WriteOnAFullDisk", Chiamata::write, true, ENOSPC},
                                           CasoGuasto{"Fsync", Chiamata::fsync, true, EIO},
                                           CasoGuasto{"Rename", Chiamata::rename, true, EACCES}),
                         [](const auto& info) { return std::string(info.param.nome); });

// Every name in a directory, hidden ones included, sorted.
std::vector<std::string> nomi(const std::string& cartella) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(cartella)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

using Holding = AtomicFile::Holding;
constexpr Holding kHoldings[] = {Holding::unnamed_if_possible, Holding::temporary_name};

TEST(AtomicFileTest, ANewFileAppearsWholeAtTheCommitAndNotBefore) {
  for (const Holding holding : kHoldings) {
    ScratchDir dir;
    const std::string nome = dir.file("nuovo");
    std::string atteso;
    {
      AtomicFile file;
      ASSERT_FALSE(file.open_new(nome, holding));
      for (int i = 0; i < 50000; ++i) {
        const std::string pezzo = std::to_string(i) + ",";
        file.write(pezzo.data(), pezzo.size());
        atteso += pezzo;
      }
      EXPECT_FALSE(std::filesystem::exists(nome));
      ASSERT_FALSE(file.commit(true));
    }
    EXPECT_TRUE(leggi(nome) == atteso);
    EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"nuovo"}) << "a temporary file left behind";
  }
}

TEST(AtomicFileTest, ANewFileNeverCommittedLeavesNothing) {
  for (const Holding holding : kHoldings) {
    ScratchDir dir;
    {
      AtomicFile file;
      ASSERT_FALSE(file.open_new(dir.file("nuovo"), holding));
      file.write("abc", 3);
    }
    EXPECT_TRUE(nomi(dir.path()).empty());
  }
}

TEST(AtomicFileTest, ANewFileNeverReplacesAFile) {
  for (const Holding holding : kHoldings) {
    ScratchDir dir;
    const std::string nome = dir.file("c'era");
    AtomicFile file;
    ASSERT_FALSE(file.open_new(nome, holding));
    file.write("nuovo", 5);
    scrivi(nome, "vecchio");
    EXPECT_EQ(file.commit(true), Errore::di_sistema(EEXIST));
    EXPECT_EQ(leggi(nome), "vecchio");
    EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"c'era"});
  }
}

TEST(AtomicFileTest, ANewFileInADirectoryThatIsNotThere) {
  ScratchDir dir;
  for (const Holding holding : kHoldings) {
    AtomicFile file;
    EXPECT_EQ(file.open_new(dir.file("manca/nuovo"), holding), Errore::di_sistema(ENOENT));
  }
}

// The temporary name of a new file goes with a terminating signal, as any
// other temporary file does.
TEST(AtomicFileTest, ATerminatingSignalRemovesTheTemporaryNameOfANewFile) {
  TempDir d;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    segnali_di_partenza();
    AtomicFile f;
    if (f.open_new("nuovo", Holding::temporary_name) || f.temporary_path().empty()) ::_exit(3);
    f.write("mezzo", 5);
    ::raise(SIGTERM);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(nomi(".").empty());
}

// Several files half-written at once (a list and a code beside it): a
// terminating signal removes every temporary name, whichever was begun or
// committed last.
TEST(AtomicFileTest, ATerminatingSignalRemovesTheTemporaryNameOfEveryFileBegun) {
  TempDir d;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    segnali_di_partenza();
    AtomicFile elenco;
    AtomicFile primo;
    AtomicFile secondo;
    if (elenco.open_new("elenco", Holding::temporary_name) || elenco.temporary_path().empty()) ::_exit(3);
    if (primo.open("primo") || primo.commit(false)) ::_exit(4);  // begun and done after the list
    if (secondo.open("secondo")) ::_exit(5);
    elenco.write("mezzo", 5);
    secondo.write("mezzo", 5);
    ::raise(SIGTERM);
    ::_exit(6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(nomi("."), (std::vector<std::string>{"primo"}));
}

// Each call the commit of a new file makes, failed in its turn through the
// fake file system: the error comes back and nothing is left, under the
// name or beside it. An unnamed file's descriptor is known by the directory
// it was opened in ("."), whose own sync comes after the file's. A refusal
// that has a way round it (no rename that keeps an existing name, no link
// from a bare descriptor) still names the whole file.
struct CasoNuovo {
  const char* nome;
  Holding holding;
  Chiamata chiamata;
  const char* su;  // nullptr: the temporary file
  int volta;
  int numero;
  Errore atteso;
  bool senza_rename = false;  // the file system cannot rename without replacing
};
void PrintTo(const CasoNuovo& caso, std::ostream* os) { *os << caso.nome; }

class AtomicFileNuovoGuastoTest : public ::testing::TestWithParam<CasoNuovo>, public FileFinti {};

TEST_P(AtomicFileNuovoGuastoTest, ACallThatFailsAtTheCommitLeavesNothingUnderTheName) {
  const CasoNuovo& caso = GetParam();
  AtomicFile f(file_system);
  ASSERT_EQ(f.open_new("nuovo", caso.holding), Errore{});
  if (caso.holding == Holding::unnamed_if_possible && !f.temporary_path().empty()) {
    GTEST_SKIP() << "no unnamed files on this file system";
  }
  const std::string su = caso.su != nullptr ? caso.su : f.temporary_path();
  file_system.fallisci(caso.chiamata, su, caso.volta, caso.numero);
  if (caso.senza_rename) file_system.fallisci(Chiamata::renameat2, f.temporary_path(), 1, EINVAL);
  const std::string dati(100000, 'n');
  f.write(dati.data(), dati.size());
  EXPECT_EQ(f.commit(true), caso.atteso);
  EXPECT_GE(file_system.chiamate(caso.chiamata, su), caso.volta) << "the call to fail was never made";
  if (caso.atteso) {
    EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{});
  } else {
    EXPECT_TRUE(leggi("nuovo") == dati);
    EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"nuovo"});
  }
}

constexpr Holding kSenzaNome = Holding::unnamed_if_possible;
constexpr Holding kConNome = Holding::temporary_name;
const Errore kEio = Errore::di_sistema(EIO);

INSTANTIATE_TEST_SUITE_P(
    Tabella, AtomicFileNuovoGuastoTest,
    ::testing::Values(
        CasoNuovo{"UnnamedWrite", kSenzaNome, Chiamata::write, ".", 1, EIO, kEio},
        CasoNuovo{"UnnamedFileSync", kSenzaNome, Chiamata::fsync, ".", 1, EIO, kEio},
        CasoNuovo{"UnnamedFileStat", kSenzaNome, Chiamata::fstat, ".", 1, EIO, kEio},
        CasoNuovo{"UnnamedLink", kSenzaNome, Chiamata::linkat, "nuovo", 1, EACCES, Errore::di_sistema(EACCES)},
        CasoNuovo{"UnnamedLinkWithoutThePrivilege", kSenzaNome, Chiamata::linkat, "nuovo", 1, ENOENT, Errore{}},
        CasoNuovo{"UnnamedDirectoryOpen", kSenzaNome, Chiamata::open, ".", 2, EMFILE, Errore::di_sistema(EMFILE)},
        CasoNuovo{"UnnamedDirectorySync", kSenzaNome, Chiamata::fsync, ".", 2, EIO, kEio},
        CasoNuovo{"TemporaryWriteOnAFullDisk", kConNome, Chiamata::write, nullptr, 1, ENOSPC,
                  Errore::di_sistema(ENOSPC)},
        CasoNuovo{"TemporaryFileSync", kConNome, Chiamata::fsync, nullptr, 1, EIO, kEio},
        CasoNuovo{"TemporaryFileStat", kConNome, Chiamata::fstat, nullptr, 1, EIO, kEio},
        CasoNuovo{"TemporaryRename", kConNome, Chiamata::renameat2, nullptr, 1, EACCES, Errore::di_sistema(EACCES)},
        CasoNuovo{"TemporaryRenameNotKnownHere", kConNome, Chiamata::renameat2, nullptr, 1, EINVAL, Errore{}},
        CasoNuovo{"TemporaryLinkInsteadOfTheRename", kConNome, Chiamata::linkat, "nuovo", 1, EXDEV,
                  Errore::di_sistema(EXDEV), true},
        CasoNuovo{"TemporaryDirectorySync", kConNome, Chiamata::fsync, ".", 1, EIO, kEio}),
    [](const auto& info) { return std::string(info.param.nome); });

// The directory's sync fails after another file took the name: that file
// is not ours to remove.
class AtomicFileNuovoTest : public ::testing::Test, public FileFinti {};

TEST_F(AtomicFileNuovoTest, AFailedDirectorySyncLeavesAFileThatTookTheNameMeanwhile) {
  for (const Holding holding : kHoldings) {
    AtomicFile f(file_system);
    ASSERT_EQ(f.open_new("nuovo", holding), Errore{});
    // An unnamed file is known by its directory, whose sync then comes after
    // the file's own.
    const int volta = file_system.chiamate(Chiamata::fsync, ".") + (f.temporary_path().empty() ? 2 : 1);
    SCOPED_TRACE(volta);
    file_system.fallisci(Chiamata::fsync, ".", volta, EIO);
    file_system.prima = [this, volta](Chiamata chiamata, const std::string& nome, int n) {
      if (chiamata != Chiamata::fsync || nome != "." || n != volta) return;
      ASSERT_TRUE(std::filesystem::remove(p("nuovo"))) << "the new file was not under its name";
      scrivi("nuovo", "di un altro");
    };
    f.write("nostro", 6);
    EXPECT_EQ(f.commit(true), kEio);
    file_system.prima = nullptr;
    EXPECT_EQ(leggi("nuovo"), "di un altro");
    EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"nuovo"});
    std::filesystem::remove(p("nuovo"));
  }
}


// A file made ahead, unnamed and already written, takes a free name at once:
// the commit of that same content has nothing left to do, anything else
// takes the name away again and goes the usual way.
class AtomicFileProntoTest : public ::testing::Test, public FileFinti {
 protected:
  const std::vector<std::uint8_t> dati_ = std::vector<std::uint8_t>(360, 0xFF);
  const std::string testo_ = std::string(360, '\xFF');

  FileDescriptor senza_nome() {
    FileDescriptor fd(file_system.open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.valid()) {
      EXPECT_EQ(::write(fd.get(), dati_.data(), dati_.size()), static_cast<ssize_t>(dati_.size()));
    }
    return fd;
  }
};

TEST_F(AtomicFileProntoTest, ItTakesAFreeNameAtOnceAndKeepsItAtTheCommitOfItsContent) {
  AtomicFile f(file_system);
  FileDescriptor fd = senza_nome();
  if (!fd.valid()) GTEST_SKIP() << "no unnamed files on this file system";
  ASSERT_EQ(f.open_ready("codice", std::move(fd), dati_), Errore{});
  EXPECT_EQ(leggi("codice"), testo_) << "named at once, and whole";
  f.write(dati_.data(), dati_.size());
  EXPECT_EQ(f.commit(false), Errore{});
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(leggi("codice"), testo_);
  EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"codice"});
  EXPECT_EQ(file_system.chiamate(Chiamata::write, "codice"), 0) << "nothing more was written";
  // Its descriptor is the caller's to close, once.
  EXPECT_TRUE(f.take_spent().valid());
  EXPECT_FALSE(f.take_spent().valid());
}

TEST_F(AtomicFileProntoTest, OtherContentReplacesItWholeAndADiscardTakesTheNameAway) {
  for (const std::size_t n : {std::size_t{12}, std::size_t{360}, std::size_t{70000}}) {
    SCOPED_TRACE(n);
    AtomicFile f(file_system);
    FileDescriptor fd = senza_nome();
    if (!fd.valid()) GTEST_SKIP() << "no unnamed files on this file system";
    ASSERT_EQ(f.open_ready("codice", std::move(fd), dati_), Errore{});
    const std::string altro(n, 'a');
    f.write(altro.data(), altro.size());
    EXPECT_EQ(f.commit(false), Errore{});
    EXPECT_TRUE(leggi("codice") == altro);
    EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"codice"});
    ASSERT_TRUE(std::filesystem::remove(p("codice")));
  }
  {
    AtomicFile f(file_system);
    ASSERT_EQ(f.open_ready("codice", senza_nome(), dati_), Errore{});
    f.discard();
    EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{});
  }
  {
    // The name led elsewhere by the time of the discard: not ours to remove.
    AtomicFile f(file_system);
    ASSERT_EQ(f.open_ready("codice", senza_nome(), dati_), Errore{});
    ASSERT_TRUE(std::filesystem::remove(p("codice")));
    scrivi("codice", "di un altro");
    f.discard();
    EXPECT_EQ(leggi("codice"), "di un altro");
  }
}

// Writes about to come from another thread: what the write that fills the
// buffer would do is done now, on this one, and only then.
TEST_F(AtomicFileProntoTest, AWriteForeseenThatOutgrowsTheBufferTakesTheNameAwayNow) {
  AtomicFile f(file_system);
  FileDescriptor fd = senza_nome();
  if (!fd.valid()) GTEST_SKIP() << "no unnamed files on this file system";
  ASSERT_EQ(f.open_ready("codice", std::move(fd), dati_), Errore{});
  EXPECT_EQ(f.prepare_for(360), Errore{});
  EXPECT_EQ(leggi("codice"), testo_) << "a content that may still be the same keeps the name";
  EXPECT_TRUE(f.temporary_path().empty());
  EXPECT_EQ(f.prepare_for(SIZE_MAX), Errore{});
  EXPECT_FALSE(std::filesystem::exists(p("codice"))) << "the name was not taken away";
  ASSERT_FALSE(f.temporary_path().empty());
  const std::string altro(70000, 'a');
  f.write(altro.data(), altro.size());
  EXPECT_EQ(f.commit(false), Errore{});
  EXPECT_TRUE(leggi("codice") == altro);
  EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"codice"});
}

TEST_F(AtomicFileProntoTest, ANameTakenOrANamingRefusedLeavesEverythingAsItWas) {
  scrivi("codice", "vecchio");
  AtomicFile f(file_system);
  EXPECT_EQ(f.open_ready("codice", senza_nome(), dati_), Errore::di_sistema(EEXIST));
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(leggi("codice"), "vecchio");
  file_system.fallisci(Chiamata::linkat, "nuovo", 1, EACCES);
  EXPECT_EQ(f.open_ready("nuovo", senza_nome(), dati_), Errore::di_sistema(EACCES));
  EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"codice"});
}

TEST(AtomicFileTest, ATerminatingSignalBeforeTheCommitTakesAReadyFilesNameAway) {
  TempDir d;
  const std::vector<std::uint8_t> dati(360, 0xFF);
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      segnali_di_partenza();
      AtomicFile f;
      FileDescriptor fd(::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
      if (!fd.valid()) ::_exit(5);
      if (::write(fd.get(), dati.data(), dati.size()) != static_cast<ssize_t>(dati.size())) ::_exit(6);
      if (f.open_ready("codice", std::move(fd), dati)) ::_exit(3);
      if (!esiste("codice")) ::_exit(7);
      ::raise(sig);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 5) GTEST_SKIP() << "no unnamed files on this file system";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_FALSE(esiste("codice"));
  }
}

TEST_F(AtomicFileProntoTest, WithoutThePrivilegeOfAnEmptyPathTheNameComesThroughProc) {
  // Asked for once: the refusal holds for the rest of the run.
  file_system.fallisci(Chiamata::linkat, "uno", 1, ENOENT);
  AtomicFile f(file_system);
  FileDescriptor fd = senza_nome();
  if (!fd.valid()) GTEST_SKIP() << "no unnamed files on this file system";
  ASSERT_EQ(f.open_ready("uno", std::move(fd), dati_), Errore{});
  EXPECT_EQ(leggi("uno"), testo_);
  EXPECT_EQ(file_system.chiamate(Chiamata::linkat, "uno"), 2);
  f.write(dati_.data(), dati_.size());
  ASSERT_EQ(f.commit(false), Errore{});
  ASSERT_EQ(f.open_ready("due", senza_nome(), dati_), Errore{});
  EXPECT_EQ(leggi("due"), testo_);
  EXPECT_EQ(file_system.chiamate(Chiamata::linkat, "due"), 1);
}

}  // namespace
}  // namespace pelvaro::test
