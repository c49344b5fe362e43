// Making a name ready for a file about to be written: what is emptied, what
// is refused without waiting, and what is left untouched because it leads
// to a file that must not be replaced.

#include "platform/output_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

// Forbids no file, for the tests where the identity check must play no part.
bool nessuno(const FileIdentity&) { return false; }

TEST(OutputNameTest, CreatesOrEmptiesAnOrdinaryFile) {
  TempDir d;
  OutputName n = prepare_output_name("nuovo", true, nessuno);
  EXPECT_EQ(n.errore, Errore{});
  EXPECT_FALSE(n.existed);
  EXPECT_TRUE(esiste("nuovo"));
  EXPECT_EQ(leggi("nuovo"), "");

  // With creation off, a missing name is no error: the call succeeds, makes nothing and leaves
  // resolved empty.
  n = prepare_output_name("mai", false, nessuno);
  EXPECT_EQ(n.errore, Errore{});
  EXPECT_FALSE(esiste("mai")) << "left missing when it is not to be created";

  EXPECT_EQ(n.resolved, "") << "nothing there";

  scrivi("vecchio", "un vecchio codice");
  // The mode is set explicitly so that the value expected in permissions does not depend on the
  // umask.
  ASSERT_EQ(::chmod("vecchio", 0600), 0);
  // The false only stops creation; a file already there is still emptied.
  n = prepare_output_name("vecchio", false, nessuno);
  EXPECT_EQ(n.errore, Errore{});
  EXPECT_TRUE(n.existed);
  EXPECT_EQ(n.permissions, 0600u);
  EXPECT_EQ(leggi("vecchio"), "");
  EXPECT_EQ(n.resolved, std::filesystem::canonical("vecchio").string());

  // Through a link: the file it leads to, where the code must go.
  ::mkdir("altrove", 0755);
  scrivi("altrove/vero", "x");
  ASSERT_EQ(::symlink("altrove/vero", "collegato"), 0);
  n = prepare_output_name("collegato", true, nessuno);
  EXPECT_EQ(n.resolved, std::filesystem::canonical("altrove/vero").string());
  EXPECT_EQ(leggi("altrove/vero"), "");
}

// Nobody holds the other end of the FIFO, so a blocking open for writing would hang the test
// instead of failing it.
TEST(OutputNameTest, AnythingButAnOrdinaryFileIsRefusedWithoutWaiting) {
  TempDir d;
  ASSERT_EQ(::mkfifo("tubo", 0644), 0);
  ::mkdir("cartella", 0755);
  ASSERT_EQ(::symlink("tubo", "al_tubo"), 0);
  for (const bool crea : {true, false}) {
    // The FIFO, the link to it and the device all give non_ordinario with 0, while the directory
    // gives the system's EISDIR; crea makes no difference to any of them.
    EXPECT_EQ(prepare_output_name("tubo", crea, nessuno).errore, (Errore{Causa::non_ordinario, 0}));
    EXPECT_EQ(prepare_output_name("al_tubo", crea, nessuno).errore, (Errore{Causa::non_ordinario, 0}));
    EXPECT_EQ(prepare_output_name("/dev/null", crea, nessuno).errore, (Errore{Causa::non_ordinario, 0}));
    EXPECT_EQ(prepare_output_name("cartella", crea, nessuno).errore, Errore::di_sistema(EISDIR));
  }
  EXPECT_EQ(prepare_output_name("manca/x", true, nessuno).errore, Errore::di_sistema(ENOENT));
  // Creation is off here too, yet unlike the merely missing name above, 300 characters exceed the
  // usual limit of 255 and the error is reported.
  EXPECT_EQ(prepare_output_name(std::string(300, 'n'), false, nessuno).errore, Errore::di_sistema(ENAMETOOLONG));
}

TEST(OutputNameTest, ANameThatLeadsToAForbiddenFileIsLeftUntouched) {
  TempDir d;
  scrivi("confrontato", "dati da confrontare");
  ASSERT_EQ(::symlink("confrontato", "simbolico"), 0);
  // A hard link has a path of its own that resolves to itself, so comparing resolved paths would
  // miss it; only the file's identity shows that it is the same file.
  ASSERT_EQ(::link("confrontato", "fisico"), 0);
  const std::optional<FileIdentity> id = identity_of("confrontato");
  ASSERT_TRUE(id.has_value());
  const auto vietato = [&](const FileIdentity& f) { return f == *id; };
  for (const char* nome : {"confrontato", "simbolico", "fisico"}) {
    SCOPED_TRACE(nome);
    const OutputName n = prepare_output_name(nome, true, vietato);
    EXPECT_TRUE(n.forbidden);
    EXPECT_EQ(n.errore, Errore{});
    // All three names share one content, so emptying it through any of them would show here.
    EXPECT_EQ(leggi("confrontato"), "dati da confrontare");
  }
  // A different file passes the same predicate, so the refusals above come from the identity and
  // not from the predicate being given.
  scrivi("altro", "x");
  EXPECT_FALSE(prepare_output_name("altro", true, vietato).forbidden);
}

}  // namespace
}  // namespace pelvaro::test
