// The walk of two trees: entries paired by name in the order of their bytes,
// a directory of both entered at once, one of a single tree never, links
// never followed, and a look or a listing that fails given as the entry's
// error while the walk goes on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "pelvaro/visita_albero.h"
#include "support/fake_file_system.h"

namespace pelvaro::test {
namespace {

const char* genere(Genere g) {
  switch (g) {
    case Genere::assente: return "-";
    case Genere::file: return "f";
    case Genere::cartella: return "d";
    case Genere::collegamento: return "l";
    case Genere::altro: return "?";
  }
  return "";
}

// Each entry as "PATH first second", a side as its kind (and "!" after an error).
std::vector<std::string> cammino(FakeFileSystem& fs) {
  VisitaAlbero visita(fs, "uno", "due");
  std::vector<std::string> visto;
  while (const auto v = visita.prossima()) {
    visto.push_back(v->percorso + " " + genere(v->primo.genere) + (v->primo.errore ? "!" : "") + " " +
                    genere(v->secondo.genere) + (v->secondo.errore ? "!" : ""));
  }
  return visto;
}

class VisitaAlberoTest : public ::testing::Test, protected FileFinti {
 protected:
  void SetUp() override {
    for (const char* d : {"uno", "due", "uno/c", "due/c", "uno/c/e", "due/c/e", "uno/solo", "due/x.d", "uno/fd", "uno/ld",
                          "due/ld"}) {
      std::filesystem::create_directory(p(d));
    }
    for (const char* f : {"uno/b", "due/b", "uno/c/e/k", "due/c/e/k", "uno/c/z", "uno/solo/dentro", "due/x.d/dentro",
                          "uno/c.txt", "due/c.txt", "due/fd", "uno/ld/y"}) {
      scrivi(f, "x");
    }
    std::filesystem::create_directory_symlink("c", p("uno/lc"));
    std::filesystem::create_directory_symlink("c", p("due/lc"));
  }
};

TEST_F(VisitaAlberoTest, PairsByTheBytesOfTheNamesDepthFirst) {
  scrivi("uno/\xC3\xA8", "x");  // above every ASCII name
  scrivi("due/B", "x");         // 'B' before 'b'
  EXPECT_EQ(cammino(file_system), (std::vector<std::string>{
                                      "B - f",
                                      "b f f",
                                      "c d d",
                                      "c/e d d",
                                      "c/e/k f f",
                                      "c/z f -",
                                      "c.txt f f",
                                      "fd d f",
                                      "lc l l",
                                      "ld d d",
                                      "ld/y f -",
                                      "solo d -",
                                      "x.d - d",
                                      "\xC3\xA8 f -",
                                  }));
}

TEST_F(VisitaAlberoTest, ALinkIsItsTextAndIsNeverEntered) {
  VisitaAlbero visita(file_system, "uno", "due");
  while (const auto v = visita.prossima()) {
    ASSERT_NE(v->percorso.rfind("lc/", 0), 0u) << "the walk went through a link: " << v->percorso;
    if (v->percorso == "lc") {
      EXPECT_EQ(v->primo.bersaglio, "c");
      EXPECT_EQ(v->secondo.bersaglio, "c");
    }
  }
}

TEST_F(VisitaAlberoTest, ALookOrAListingThatFailsIsTheEntrysErrorAndTheWalkGoesOn) {
  file_system.fallisci(Chiamata::lstat, "uno/b", 1, EACCES);
  file_system.fallisci(Chiamata::list, "due/c/e", 1, EACCES);
  file_system.fallisci(Chiamata::readlink, "due/lc", 1, EIO);
  const std::vector<std::string> visto = cammino(file_system);
  EXPECT_EQ(visto, (std::vector<std::string>{
                       "b ?! f",
                       "c d d",
                       "c/e d d!",  // not entered: k is not in the walk
                       "c/z f -",
                       "c.txt f f",
                       "fd d f",
                       "lc l l!",
                       "ld d d",
                       "ld/y f -",
                       "solo d -",
                       "x.d - d",
                   }));
}

// A directory swapped for a link to one outside the tree after the walk
// looked at it, before it lists it, or while the walk is below it: the link
// is not followed, the entry (or those after, once the walk comes back to
// the directory) holds the error, and nothing outside appears in the walk.
TEST_F(VisitaAlberoTest, ADirectorySwappedForALinkMidWalkIsNotEntered) {
  std::filesystem::create_directory(p("fuori"));
  scrivi("fuori/segreto", "x");
  struct Caso {
    const char* cartella;
    const char* link;
    const char* dopo;  // swapped before this look
    std::vector<std::string> visto;
  };
  const Caso casi[] = {
      {"c", "../fuori", "due/c",
       {"b f f", "c d! d", "c.txt f f", "fd d f", "lc l l", "ld d d", "ld/y f -", "solo d -", "x.d - d"}},
      {"c/e", "../../fuori", "due/c/e",
       {"b f f", "c d d", "c/e d! d", "c/z f -", "c.txt f f", "fd d f", "lc l l", "ld d d", "ld/y f -", "solo d -",
        "x.d - d"}},
      {"c", "../fuori", "due/c/e/k",
       {"b f f", "c d d", "c/e d d", "c/e/k f f", "c/z ?! -", "c.txt f f", "fd d f", "lc l l", "ld d d", "ld/y f -",
        "solo d -", "x.d - d"}},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(std::string(caso.cartella) + " before " + caso.dopo);
    const std::string mio = std::string("uno/") + caso.cartella;
    file_system.prima = [&](Chiamata c, const std::string& nome, int) {
      if (c != Chiamata::lstat || nome != caso.dopo || std::filesystem::is_symlink(p(mio))) return;
      std::filesystem::rename(p(mio), p(mio + "-vera"));
      std::filesystem::create_directory_symlink(caso.link, p(mio));
    };
    EXPECT_EQ(cammino(file_system), caso.visto);
    file_system.prima = nullptr;
    std::filesystem::remove(p(mio));
    std::filesystem::rename(p(mio + "-vera"), p(mio));
  }
}

TEST_F(VisitaAlberoTest, ARootThatCannotBeListedIsSaid) {
  file_system.fallisci(Chiamata::list, "due", 1, EACCES);
  VisitaAlbero visita(file_system, "uno", "due");
  EXPECT_FALSE(visita.radici().primo.errore);
  EXPECT_EQ(visita.radici().secondo.errore, Errore::di_sistema(EACCES));
  EXPECT_FALSE(visita.prossima().has_value());
}

// What is held at once is a listing per level being walked: a directory is
// listed only when the walk reaches it, so a wide tree is never listed whole
// ahead of its entries.
TEST_F(VisitaAlberoTest, ListsEachDirectoryOnlyWhenTheWalkReachesIt) {
  for (int i = 0; i < 50; ++i) {
    const std::string d = "w" + std::to_string(100 + i);
    std::filesystem::create_directory(p("uno/" + d));
    std::filesystem::create_directory(p("due/" + d));
    scrivi("uno/" + d + "/f", "1");
    scrivi("due/" + d + "/f", "1");
  }
  int elenchi = 0;
  file_system.prima = [&](Chiamata c, const std::string&, int) { elenchi += c == Chiamata::list; };
  VisitaAlbero visita(file_system, "uno", "due");
  int al_primo = -1;
  int coppie = 0;
  while (const auto v = visita.prossima()) {
    if (v->percorso == "w100/f") al_primo = elenchi;
    coppie += v->percorso.starts_with("w1") && v->percorso.ends_with("/f");
  }
  EXPECT_EQ(coppie, 50);
  // The roots, c, c/e, ld and w100, on both sides: none of the 49 after it yet.
  EXPECT_EQ(al_primo, 2 * 5);
  // Each directory both trees hold listed once on each side.
  EXPECT_EQ(elenchi, 2 * (4 + 50));
}

}  // namespace
}  // namespace pelvaro::test
