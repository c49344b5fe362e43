// The atomic output file: its content reaches the real name whole, by one
// rename, or not at all; its temporary file never outlives it, not even
// through a terminating signal.

#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/fake_file_system.h"
#include "support/limite_file.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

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

// In a child, so that the signal ends only the child.
TEST(AtomicFileTest, ATerminatingSignalRemovesTheTemporaryFileAndSigkillCannot) {
  TempDir d;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGABRT, SIGKILL}) {
    SCOPED_TRACE(sig);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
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

}  // namespace
}  // namespace pelvaro::test
