/*
 * Takes CommittedFile through open, write and commit in a scratch directory, then judges it by
 * what the directory holds. The name must stay absent until commit succeeds, and a file dropped
 * before that, or refused because its name is taken, must leave no entry of its own. The tests
 * loop over both holdings because the outcome has to be the same for either.
 */
#include "platform/committed_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pelvaro {
namespace {

// Directory iteration has no fixed order, hence the sort. Names starting with a dot are listed
// too, so a leftover shows whatever it is called.
std::vector<std::string> nomi(const std::string& cartella) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(cartella)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

using Holding = CommittedFile::Holding;

TEST(CommittedFileTest, AppearsWholeAtCommitAndNotBefore) {
  for (const Holding holding : {Holding::unnamed_if_possible, Holding::provisional_name}) {
    test::ScratchDir dir;
    const std::string nome = dir.file("nuovo");
    std::string atteso;
    {
      CommittedFile file;
      ASSERT_FALSE(file.open(nome, holding));
      // The pieces add up to 288890 bytes, given in many small writes.
      for (int i = 0; i < 50000; ++i) {
        const std::string pezzo = std::to_string(i) + ",";
        file.write(pezzo.data(), pezzo.size());
        atteso += pezzo;
      }
      EXPECT_FALSE(std::filesystem::exists(nome));
      ASSERT_FALSE(file.commit());
    }
    EXPECT_TRUE(test::leggi(nome) == atteso);
    EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"nuovo"}) << "a provisional file left behind";
  }
}

TEST(CommittedFileTest, AFileNeverCommittedLeavesNothing) {
  for (const Holding holding : {Holding::unnamed_if_possible, Holding::provisional_name}) {
    test::ScratchDir dir;
    {
      CommittedFile file;
      ASSERT_FALSE(file.open(dir.file("nuovo"), holding));
      file.write("abc", 3);
    }
    EXPECT_TRUE(nomi(dir.path()).empty());
  }
}

TEST(CommittedFileTest, NeverReplacesAFile) {
  for (const Holding holding : {Holding::unnamed_if_possible, Holding::provisional_name}) {
    test::ScratchDir dir;
    const std::string nome = dir.file("c'era");
    CommittedFile file;
    ASSERT_FALSE(file.open(nome, holding));
    file.write("nuovo", 5);
    // The name is taken after open has succeeded, so commit is the step that must notice.
    test::scrivi(nome, "vecchio");
    EXPECT_EQ(file.commit(), Errore::di_sistema(EEXIST));
    EXPECT_EQ(test::leggi(nome), "vecchio");
    // The object is still alive here, so the failed commit itself must have cleared any
    // provisional name.
    EXPECT_EQ(nomi(dir.path()), std::vector<std::string>{"c'era"});
  }
}

TEST(CommittedFileTest, ADirectoryThatIsNotThere) {
  test::ScratchDir dir;
  for (const Holding holding : {Holding::unnamed_if_possible, Holding::provisional_name}) {
    CommittedFile file;
    EXPECT_EQ(file.open(dir.file("manca/nuovo"), holding), Errore::di_sistema(ENOENT));
  }
}

}  // namespace
}  // namespace pelvaro
