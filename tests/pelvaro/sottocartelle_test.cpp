// Directory mode passes over the first directory's subdirectories: its
// report says how many, so that "File uguali!" is not taken for the tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pelvaro/pelvaro.h"
#include "support/fake_console.h"
#include "support/fake_file_system.h"

namespace pelvaro::test {
namespace {

class SottocartelleTest : public ::testing::Test, protected FileFinti {
 protected:
  void SetUp() override {
    for (const char* d : {"uno", "due"}) std::filesystem::create_directory(p(d));
    scrivi("uno/A", "uguale");
    scrivi("due/A", "uguale");
  }

  std::string dopo_il_resoconto() {
    Opzioni o;
    o.senza_fermate = true;
    EXPECT_EQ(esegui({"uno", "due"}, console, o, file_system), 0);
    EXPECT_EQ(riga(console.schermo, 9, 3), "File uguali!");
    return riga(console.schermo, 13, 3);
  }

  FakeConsole console;
};

TEST_F(SottocartelleTest, SubdirectoriesOfTheFirstAreCountedBelowTheReport) {
  for (const char* d : {"uno/sub", "due/sub", "uno/altra"}) std::filesystem::create_directory(p(d));
  scrivi("uno/sub/a", "1");
  scrivi("due/sub/a", "2");  // differs, and directory mode cannot see it
  std::filesystem::create_directory_symlink("sub", p("uno/collegata"));
  std::filesystem::create_directory(p("uno/.nascosta"));  // no pattern matches it, as no file so named
  EXPECT_EQ(dopo_il_resoconto(),
            "Non confrontate: 3 sottodirectory. Con --albero si confrontano anche quelle.");
  // Counted by the search that looked at each entry: no entry is looked at again.
  EXPECT_EQ(file_system.chiamate(Chiamata::list, "uno"), 1);
}

TEST_F(SottocartelleTest, WithoutSubdirectoriesTheReportIsAsItWas) {
  std::filesystem::create_directory(p("due/sub"));  // only the first directory's count
  EXPECT_EQ(dopo_il_resoconto(), "");
}

}  // namespace
}  // namespace pelvaro::test
