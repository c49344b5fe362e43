// Paths reached from a tree's root one name at a time: a symbolic link at
// any level below the root is refused (ELOOP) and named, "." and ".." are
// refused, the root once opened is the one used however its name changes,
// and paths outside every root go to the file system beneath as they are.

#include "platform/tree_root.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_file_system.h"

namespace pelvaro::test {
namespace {

namespace fs = std::filesystem;

TEST(TreeRootTest, WhatIsBelowARoot) {
  struct Caso {
    const char* radice;
    const char* percorso;
    std::optional<std::string> sotto;
  };
  const Caso casi[] = {
      {"T", "T/a", "a"},        {"T", "T/a/b", "a/b"}, {"T/", "T/a", "a"}, {"T", "T", std::nullopt},
      {"T", "T/", std::nullopt}, {"T", "Tx/a", std::nullopt}, {"T", "a/T/b", std::nullopt},
      {"/", "/etc/x", "etc/x"}, {"./T", "./T/a", "a"}, {"T", "T//a", "/a"},
  };
  FakeFileSystem f("/nessuno");
  for (const Caso& c : casi) {
    SCOPED_TRACE(std::string(c.radice) + " " + c.percorso);
    EXPECT_EQ(TreeRoot(f, c.radice).below(c.percorso), c.sotto);
  }
  EXPECT_TRUE(TreeRoot(f, "T").is_root("T"));
  EXPECT_TRUE(TreeRoot(f, "T").is_root("T//"));
  EXPECT_FALSE(TreeRoot(f, "T").is_root("T/a"));
  EXPECT_FALSE(TreeRoot(f, "T").is_root("Tx"));
}

class ConfinedTest : public ::testing::Test, protected FileFinti {
 protected:
  void SetUp() override {
    for (const char* d : {"T", "T/a", "T/a/b", "fuori", "fuori/b"}) fs::create_directory(p(d));
    scrivi("T/a/b/f", "dentro");
    scrivi("fuori/b/f", "fuori");
    scrivi("fuori/f", "fuori");
    scrivi("x", "altrove");
  }
  ConfinedFileSystem confinato{file_system, {"T"}};
};

// Each call below the root, with a link at each level: refused with ELOOP,
// the link named, nothing outside read or written.
TEST_F(ConfinedTest, ALinkAtAnyLevelIsRefused) {
  struct Caso {
    const char* link;
    const char* testo;
    const char* percorso;  // the file below it
  };
  const Caso casi[] = {
      {"T/a", "../fuori", "T/a/b/f"},
      {"T/a/b", "../../fuori/b", "T/a/b/f"},
      {"T/a/b/f", "../../../fuori/f", "T/a/b/f"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.link);
    fs::rename(p(c.link), p(std::string(c.link) + "-vero"));
    fs::create_symlink(c.testo, p(c.link));
    errno = 0;
    EXPECT_EQ(confinato.open(c.percorso, O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(confinato.open(c.percorso, O_WRONLY | O_TRUNC | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ELOOP);
    struct stat st {};
    EXPECT_EQ(confinato.stat(c.percorso, st), -1);
    EXPECT_EQ(errno, ELOOP);
    const bool ultimo = std::string(c.link) == c.percorso;
    EXPECT_EQ(confinato.mkdir(std::string(c.percorso) + "x", 0777), ultimo ? 0 : -1);
    EXPECT_FALSE(confinato.list(c.link)) << "a link listed as a directory";
    EXPECT_EQ(confinato.link_on(c.percorso), std::optional<std::string>(c.link));
    // The last name's link itself goes; the file it leads to stays.
    EXPECT_EQ(confinato.unlink(c.percorso), ultimo ? 0 : -1);
    EXPECT_EQ(leggi("fuori/f"), "fuori");
    EXPECT_EQ(leggi("fuori/b/f"), "fuori");
    fs::remove(p(c.link));
    fs::remove_all(p("T/a/b/fx"));
    fs::rename(p(std::string(c.link) + "-vero"), p(c.link));
  }
  // With no link, the same calls reach the file.
  const FileDescriptor fd(confinato.open("T/a/b/f", O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(fd.valid());
  EXPECT_EQ(confinato.link_on("T/a/b/f"), std::nullopt);
  EXPECT_EQ(confinato.list("T/a/b"), (std::vector<std::string>{"f"}));
  struct stat st {};
  EXPECT_EQ(confinato.lstat("T/a/b/f", st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(ConfinedTest, DotsAreRefusedAndNothingLeavesTheRoot) {
  for (const char* percorso : {"T/../x", "T/a/../../x", "T/./a/b/f"}) {
    SCOPED_TRACE(percorso);
    errno = 0;
    EXPECT_EQ(confinato.open(percorso, O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, EPERM);
  }
}

// The root is opened at its first use below it; from then on its name,
// swapped for a link or another directory, is not followed.
TEST_F(ConfinedTest, TheRootOnceOpenedIsTheOneUsed) {
  struct stat st {};
  ASSERT_EQ(confinato.lstat("T/a", st), 0);
  fs::rename(p("T"), p("T-vero"));
  fs::create_directory_symlink("fuori", p("T"));
  EXPECT_EQ(confinato.list("T"), (std::vector<std::string>{"a"}));
  const FileDescriptor fd(confinato.open("T/a/b/f", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  char dati[16] = {};
  EXPECT_EQ(::pread(fd.get(), dati, sizeof dati, 0), 6);
  EXPECT_EQ(std::string(dati), "dentro");
  EXPECT_EQ(confinato.lstat("T", st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode)) << "the root as it was opened";
}

// Paths outside every root, and the roots' names before they are opened,
// are the file system's beneath as they are: links followed there.
TEST_F(ConfinedTest, OutsideTheRootsNothingChanges) {
  fs::create_symlink("fuori/f", p("collegato"));
  const FileDescriptor fd(confinato.open("collegato", O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(fd.valid());
  EXPECT_EQ(file_system.chiamate(Chiamata::open, "collegato"), 1);
  struct stat st {};
  EXPECT_EQ(confinato.lstat("T", st), 0);
  EXPECT_EQ(file_system.chiamate(Chiamata::lstat, "T"), 1) << "by its name, before it is opened";
  EXPECT_EQ(confinato.root_of("x"), nullptr);
  EXPECT_NE(confinato.root_of("T/a"), nullptr);
}

}  // namespace
}  // namespace pelvaro::test
