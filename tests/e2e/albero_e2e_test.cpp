// Tree mode end to end, on real trees the tests build: the list and every
// code file checked byte for byte against what a plain loop over each pair
// gives, the list on standard output, the exit statuses, the screen in a
// pseudo-terminal, and a tree patched, verified and undone by
// pelvaro-applica --albero, or refused whole when its shape does not match.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"
#include "support/formato_codice.h"

namespace pelvaro::e2e {
namespace {

namespace fs = std::filesystem;

// Builds two small directory trees, uno and due, runs the real programs on them as separate
// processes and compares what appears on disk, on their outputs and on a terminal with
// expectations computed here. The fixture rebuilds both trees before each test and, while it
// writes the pairs, records the list and the code files they should produce. Tests that patch
// first run pelvaro to fill C, then copy due to T and apply C there, so T moves towards uno.
// Whole-tree snapshots taken before and after a run show any file that was added, lost or altered.
std::string contenuto(std::size_t n, int seme) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seme)) % 251);
  return s;
}

// The second file of a pair: the first with these 1-based positions changed.
std::string cambiato(std::string s, const std::vector<std::size_t>& posizioni) {
  // XOR with a nonzero value changes the byte whatever it held, so the count of differences equals
  // the number of positions. They must lie in 1..size and not repeat: a position given twice would
  // restore its byte.
  for (const std::size_t p : posizioni) s[p - 1] = static_cast<char>(s[p - 1] ^ 0x5A);
  return s;
}

// Every file under a directory, by its path from there, with its bytes; a
// link as "-> TEXT".
std::map<std::string, std::string> albero_di(const std::string& radice) {
  std::map<std::string, std::string> tutto;
  // The iterator does not go down into links to directories, so the files under a are not
  // collected a second time through ln-d.
  for (auto it = fs::recursive_directory_iterator(radice); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relativo = fs::relative(it->path(), radice).string();
    // Links are tested first because is_regular_file and is_directory follow them: ln-d would pass
    // for a directory, and the links to the absent t1 would match neither test and drop out of the
    // snapshot.
    if (it->is_symlink()) {
      tutto[relativo] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      tutto[relativo] = read_file(it->path().string());
    } else if (it->is_directory()) {
      // The trailing slash keeps a directory distinct from an empty file of the same name, and
      // makes empty directories count in a comparison.
      tutto[relativo + "/"] = "";
    }
  }
  return tutto;
}

// A name with a space and a newline would break a list of one entry per line; the list is expected
// to write them as \x20 and \x0a.
const std::string kSpazio = "sp ace\nnl";

class AlberoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"uno", "due", "uno/a", "due/a", "uno/a/b", "due/a/b", "uno/solo1d", "due/fd"}) {
      fs::create_directory(root_.file(d));
    }
    coppia("uguale.txt", contenuto(10000, 1), contenuto(10000, 1));
    coppia("a/b/x.bin", contenuto(100, 2), cambiato(contenuto(100, 2), {1, 50, 100}));
    std::vector<std::size_t> molte;
    for (std::size_t p = 10; p <= 5000; p += 66) molte.push_back(p);  // 76 of them: three blocks
    coppia("a/b/molte.bin", contenuto(5000, 3), cambiato(contenuto(5000, 3), molte));
    // Large enough for the engine's threads.
    const std::size_t mib = 1024 * 1024;
    coppia("a/grande.bin", contenuto(3 * mib, 4), cambiato(contenuto(3 * mib, 4), {1, mib, 3 * mib}));
    coppia("a/vuoto", "", "");
    coppia("a/corto", "abc", "abcde");
    coppia(kSpazio, "x", "y");
    root_.write("uno/solo1", "1");
    root_.write("uno/solo1d/dentro", "1");
    root_.write("due/solo2", "2");
    root_.write("uno/fd", "f");
    fs::create_symlink("t1", root_.file("uno/ln-ok"));
    fs::create_symlink("t1", root_.file("due/ln-ok"));
    fs::create_symlink("t1", root_.file("uno/ln-x"));
    fs::create_symlink("t2", root_.file("due/ln-x"));
    fs::create_symlink("t1", root_.file("uno/ln-f"));
    root_.write("due/ln-f", "t1");
    fs::create_directory_symlink("a", root_.file("uno/ln-d"));
    fs::create_directory_symlink("a", root_.file("due/ln-d"));
    elenco_ = "diverso a/b/molte.bin " + std::to_string(molte.size()) + "\n" +
              "diverso a/b/x.bin 3\n"
              "grandezza a/corto 3 5\n"
              "diverso a/grande.bin 3\n"
              "tipo fd file directory\n"
              "tipo ln-f collegamento file\n"
              "collegamento ln-x\n"
              "solo-primo solo1 file\n"
              "solo-primo solo1d directory\n"
              "solo-secondo solo2 file\n"
              "diverso sp\\x20ace\\x0anl 1\n";
    // With a code directory, each line followed by how to make the second
    // tree's entry the first's.
    elenco_codici_ = "diverso a/b/molte.bin " + std::to_string(molte.size()) + "\n" +
                     "diverso a/b/x.bin 3\n"
                     "grandezza a/corto 3 5\n"
                     "lunghezza a/corto 3 5 0\n"
                     "diverso a/grande.bin 3\n"
                     "tipo fd file directory\n"
                     "togli fd directory\n"
                     "crea fd file " + modo_di("uno/fd") + " 1\n"
                     "tipo ln-f collegamento file\n"
                     "togli ln-f file\n"
                     "crea ln-f collegamento t1\n"
                     "collegamento ln-x\n"
                     "togli ln-x collegamento\n"
                     "crea ln-x collegamento t1\n"
                     "solo-primo solo1 file\n"
                     "crea solo1 file " + modo_di("uno/solo1") + " 1\n"
                     "solo-primo solo1d directory\n"
                     "crea solo1d directory " + modo_di("uno/solo1d") + "\n"
                     "crea solo1d/dentro file " + modo_di("uno/solo1d/dentro") + " 1\n"
                     "solo-secondo solo2 file\n"
                     "togli solo2 file\n"
                     "diverso sp\\x20ace\\x0anl 1\n";
    // The contents of what is made.
    codici_["ELENCO.contenuti/"] = "";
    codici_["ELENCO.contenuti/fd.ccc"] = "f";
    codici_["ELENCO.contenuti/solo1.ccc"] = "1";
    codici_["ELENCO.contenuti/solo1d/"] = "";
    codici_["ELENCO.contenuti/solo1d/dentro.ccc"] = "1";
  }

  // The permission bits of a file below the root, as the list writes them.
  std::string modo_di(const std::string& nome) const {
    struct stat st {};
    if (::lstat(root_.file(nome).c_str(), &st) != 0) return "?";
    char testo[8];
    std::snprintf(testo, sizeof testo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return testo;
  }

  void coppia(const std::string& nome, const std::string& uno, const std::string& due) {
    root_.write("uno/" + nome, uno);
    root_.write("due/" + nome, due);
    // A code file is expected only for a pair that differs and has one size, which leaves out
    // uguale.txt, a/vuoto and a/corto.
    if (uno != due && uno.size() == due.size()) codici_[nome + ".ccc"] = test::file_codice_della_coppia(uno, due);
  }

  PlainResult pelvaro(const std::vector<std::string>& args) const { return run(PELVARO_BIN, args); }
  PlainResult applica(const std::vector<std::string>& args) const { return run(PELVARO_APPLICA_BIN, args); }

  PlainResult run(const std::string& programma, const std::vector<std::string>& args) const {
    PlainOptions o;
    o.argv = {programma};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    // The tests pass relative names such as uno and C, which resolve from here.
    o.cwd = root_.path();
    o.limit = std::chrono::milliseconds(60000);
    return run_plain(o);
  }

  TempDir root_;
  std::string elenco_;
  std::string elenco_codici_;  // the list made with a code directory
  std::map<std::string, std::string> codici_;  // the code files expected, by path
};

TEST_F(AlberoE2E, TheListAndEveryCodeAreThoseOfAByteLoopOverEachPair) {
  const PlainResult r = pelvaro({"--albero", "-s", "--esito", "uno", "due", "C"});
  ASSERT_EQ(r.status, ExitStatus::exited(1)) << r.err;
  EXPECT_EQ(r.out, elenco_codici_);
  std::map<std::string, std::string> atteso = codici_;
  atteso["ELENCO"] = elenco_codici_;
  atteso["a/"] = "";
  atteso["a/b/"] = "";
  EXPECT_EQ(albero_di(root_.file("C")), atteso);
}

TEST_F(AlberoE2E, TheExitStatusesAndNothingWrittenWithoutACodeDirectory) {
  // The snapshot covers the whole root and not just the two trees, so a file written anywhere
  // beside them would show.
  const auto prima = albero_di(root_.path());
  const PlainResult senza = pelvaro({"--albero", "-s", "uno", "due"});
  // Without --esito the status is 0 although the trees differ; the same comparison with it gives
  // 1.
  EXPECT_EQ(senza.status, ExitStatus::exited(0)) << senza.err;
  EXPECT_EQ(senza.out, elenco_);
  EXPECT_EQ(albero_di(root_.path()), prima);

  // A tree against itself: status 0 even with -e, and an empty list.
  const PlainResult uguali = pelvaro({"--albero", "-s", "-e", "uno", "uno"});
  EXPECT_EQ(uguali.status, ExitStatus::exited(0)) << uguali.err;
  EXPECT_EQ(uguali.out, "");

  fs::create_directory(root_.file("pieno"));
  root_.write("pieno/mio", "mio");
  const PlainResult pieno = pelvaro({"--albero", "-e", "uno", "due", "pieno"});
  EXPECT_EQ(pieno.status, ExitStatus::exited(2));
  EXPECT_EQ(pieno.out, "");
  EXPECT_NE(pieno.err.find("La directory dei codici 'pieno' esiste gi\xC3\xA0 e non \xC3\xA8 vuota."), std::string::npos)
      << "without a terminal the screen goes to standard error: " << pieno.err;
  EXPECT_EQ(albero_di(root_.file("pieno")), (std::map<std::string, std::string>{{"mio", "mio"}}));
  // A code directory inside one of the compared trees is refused and not created. The status is 1
  // here because -e is absent; the refusals with -e give 2.
  const PlainResult dentro = pelvaro({"--albero", "uno", "due", "uno/a/C"});
  EXPECT_EQ(dentro.status, ExitStatus::exited(1));
  EXPECT_FALSE(fs::exists(root_.file("uno/a/C")));
  const PlainResult file = pelvaro({"--albero", "-e", "uno/uguale.txt", "due"});
  EXPECT_EQ(file.status, ExitStatus::exited(2));
}

TEST_F(AlberoE2E, UnreadableEntriesAreLinesAndTheRunGoesOn) {
  if (geteuid() == 0) GTEST_SKIP() << "as root every entry can be read: no permission to take away";
  root_.write("uno/chiuso", "aaaa");
  root_.write("due/chiuso", "aaab");
  ::chmod(root_.file("uno/chiuso").c_str(), 0);
  fs::create_directory(root_.file("uno/buia"));
  fs::create_directory(root_.file("due/buia"));
  ::chmod(root_.file("due/buia").c_str(), 0);
  const PlainResult r = pelvaro({"--albero", "-s", "-e", "uno", "due"});
  ::chmod(root_.file("uno/chiuso").c_str(), 0644);
  ::chmod(root_.file("due/buia").c_str(), 0755);
  EXPECT_EQ(r.status, ExitStatus::exited(2)) << r.err;
  EXPECT_NE(r.out.find("errore buia secondo albero: permesso negato\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("errore chiuso primo albero: permesso negato\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("solo-secondo solo2 file\n"), std::string::npos) << "the run went on";
}

TEST_F(AlberoE2E, ATreeIsPatchedVerifiedAndUndone) {
  ASSERT_EQ(pelvaro({"--albero", "-s", "uno", "due", "C"}).status, ExitStatus::exited(0));
  fs::copy(root_.file("due"), root_.file("T"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const auto due = albero_di(root_.file("due"));

  EXPECT_EQ(applica({"--albero", "--verifica", "C", "T"}).status, ExitStatus::exited(1));
  const PlainResult fatto = applica({"--albero", "--annulla", "U", "C", "T"});
  ASSERT_EQ(fatto.status, ExitStatus::exited(0)) << fatto.err;
  // The whole tree is now the first one.
  EXPECT_EQ(albero_di(root_.file("T")), albero_di(root_.file("uno")));
  EXPECT_EQ(applica({"--albero", "--verifica", "C", "T"}).status, ExitStatus::exited(0));
  // The codes in the order applied, from the list's last line to its first:
  // the undo run takes them from its own last line, the file changed last
  // first.
  std::string diverse;
  std::istringstream righe(read_file(root_.file("U/ELENCO")));
  for (std::string riga; std::getline(righe, riga);) {
    if (riga.starts_with("diverso ")) diverse += riga + "\n";
  }
  EXPECT_EQ(diverse,
            "diverso sp\\x20ace\\x0anl 1\ndiverso a/grande.bin 3\ndiverso a/b/x.bin 3\ndiverso a/b/molte.bin 76\n");
  EXPECT_EQ(read_file(root_.file("U/ELENCO.annullamento")), "") << "the mark of an undo tree";

  const PlainResult indietro = applica({"--albero", "U", "T"});
  ASSERT_EQ(indietro.status, ExitStatus::exited(0)) << indietro.err;
  EXPECT_EQ(albero_di(root_.file("T")), due);
}

// A list of the previous version (no types, links as diverso and
// grandezza) is applied as before.
TEST_F(AlberoE2E, AListOfThePreviousVersionIsStillApplied) {
  ASSERT_EQ(pelvaro({"--albero", "-s", "uno", "due", "C"}).status, ExitStatus::exited(0));
  root_.write("C/ELENCO", "diverso a/b/molte.bin 76\n"
                          "diverso a/b/x.bin 3\n"
                          "grandezza a/corto 3 5\n"
                          "diverso a/grande.bin 3\n"
                          "tipo fd\n"
                          "tipo ln-f\n"
                          "diverso ln-x 1\n"
                          "solo-primo solo1\n"
                          "solo-primo solo1d\n"
                          "solo-secondo solo2\n"
                          "diverso sp\\x20ace\\x0anl 1\n");
  fs::copy(root_.file("due"), root_.file("T"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  auto atteso = albero_di(root_.file("due"));
  for (const char* nome : {"a/b/x.bin", "a/b/molte.bin", "a/grande.bin", "sp ace\nnl"}) {
    atteso[nome] = read_file(root_.file(std::string("uno/") + nome));
  }
  const PlainResult fatto = applica({"--albero", "C", "T"});
  ASSERT_EQ(fatto.status, ExitStatus::exited(0)) << fatto.err;
  EXPECT_EQ(albero_di(root_.file("T")), atteso);
}

// The live tree with a link where the second tree had a directory, to a
// copy outside: an ordinary list would have rewritten the copy. Refused and
// named before anything is written, read by no check, for every action.
TEST_F(AlberoE2E, ALinkInTheTargetIsRefusedAndNothingOutsideIsTouched) {
  ASSERT_EQ(pelvaro({"--albero", "-s", "uno", "due", "C"}).status, ExitStatus::exited(0));
  fs::copy(root_.file("due"), root_.file("T"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::copy(root_.file("due/a"), root_.file("decoy"), fs::copy_options::recursive);
  const auto decoy = albero_di(root_.file("decoy"));
  const auto prima = albero_di(root_.file("T"));
  for (const bool assoluto : {false, true}) {
    fs::remove_all(root_.file("T/a"));
    fs::create_directory_symlink(assoluto ? root_.file("decoy") : "../decoy", root_.file("T/a"));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--albero", "C", "T"}, {"--albero", "--annulla", "U", "C", "T"}, {"--albero", "--verifica", "C", "T"}}) {
      SCOPED_TRACE(args[1] + (assoluto ? " absolute" : " relative"));
      const PlainResult r = applica(args);
      EXPECT_EQ(r.status, ExitStatus::exited(args[1] == "--verifica" ? 2 : 1));
      EXPECT_NE(r.err.find("pelvaro-applica: T/a: \xC3\xA8 un collegamento simbolico: non lo seguo; niente "
                           "\xC3\xA8 stato cambiato\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(albero_di(root_.file("decoy")), decoy) << "written outside the tree";
      EXPECT_FALSE(fs::exists(root_.file("U")));
    }
  }
  fs::remove(root_.file("T/a"));
  fs::copy(root_.file("due/a"), root_.file("T/a"), fs::copy_options::recursive);
  EXPECT_EQ(albero_di(root_.file("T")), prima) << "the rest of the tree was written";
}

TEST_F(AlberoE2E, ATargetOfAnotherShapeIsRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(pelvaro({"--albero", "-s", "uno", "due", "C"}).status, ExitStatus::exited(0));
  struct Caso {
    const char* cosa;
    void (*cambia)(const std::string& t);
  };
  // In list order a/b/molte.bin comes before both damaged paths. A program that checked each file
  // just before patching it would already have changed that one.
  const Caso casi[] = {
      {"a path missing", [](const std::string& t) { fs::remove(t + "/a/b/x.bin"); }},
      {"a file cut short", [](const std::string& t) { fs::resize_file(t + "/a/grande.bin", 1000); }},
      {"a directory where a file was", [](const std::string& t) {
         fs::remove(t + "/a/b/x.bin");
         fs::create_directory(t + "/a/b/x.bin");
       }},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.cosa);
    // Each case starts from a fresh copy: fs::copy without an overwrite option fails on files
    // already there, and a leftover U would spoil the last check.
    fs::remove_all(root_.file("T"));
    fs::remove_all(root_.file("U"));
    fs::copy(root_.file("due"), root_.file("T"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    caso.cambia(root_.file("T"));
    // Taken after the damage, so the comparison is with the target as the program found it.
    const auto prima = albero_di(root_.file("T"));
    const PlainResult r = applica({"--albero", "--annulla", "U", "C", "T"});
    EXPECT_EQ(r.status, ExitStatus::exited(1));
    EXPECT_NE(r.err.find("niente \xC3\xA8 stato cambiato"), std::string::npos) << r.err;
    EXPECT_EQ(albero_di(root_.file("T")), prima);
    EXPECT_FALSE(fs::exists(root_.file("U")));
  }
}

TEST_F(AlberoE2E, TheScreenShowsTheRunAndPagesTheListAtTheEnd) {
  PtySession s(pelvaro_session(root_.path(), {"--albero", "--senza-fermate", "uno", "due", "C"}));
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(1), row80(2, "Dolvane - Confronto file"));
  EXPECT_TRUE(s.text_at(6, 3).starts_with("100%")) << s.row_text(6);
  // The six pairs are the regular files of equal size, including uguale.txt and the empty a/vuoto;
  // a/corto is not counted. The 11 are the lines of the list.
  EXPECT_EQ(s.row_text(8), row80(3, "Coppie: 6  Voci diverse: 11  Solo nel primo: 2  Solo nel secondo: 1"));
  EXPECT_EQ(s.row_text(9), row80(3, "Gli alberi sono diversi! Voci diverse:11"));
  EXPECT_EQ(s.colour(9, 3), kRed);
  EXPECT_EQ(s.row_text(10), row80(3, "Codici salvati: 4 file. Elenco nel file: C/ELENCO"));
  // The eleven lines of the list fill rows 12 to 22.
  EXPECT_EQ(s.row_text(12), row80(2, "diverso a/b/molte.bin 76"));
  EXPECT_EQ(s.row_text(22), row80(2, "diverso sp\\x20ace\\x0anl 1"));
  expect_mode_restored(s);
}

// A list is read whole before anything is written: a line that is not one,
// or a path that would leave the tree, refuses the whole list.
TEST_F(AlberoE2E, AListThatIsNotOneOrLeavesTheTreeIsRefused) {
  ASSERT_EQ(pelvaro({"--albero", "-s", "uno", "due", "C"}).status, ExitStatus::exited(0));
  fs::copy(root_.file("due"), root_.file("T"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // A real file beside T, which ../fuori would reach from inside it; a program that followed the
  // path would have something to damage.
  root_.write("fuori", "abc");
  const auto prima = albero_di(root_.path());
  // In turn: a parent step, a dot component, an absolute path, an empty component, an unknown
  // word, and a last line without its newline that also repeats a path.
  for (const std::string aggiunta : {"diverso ../fuori 1\n", "diverso a/./x 1\n", "diverso /tmp/x 1\n",
                                     "diverso a//x 1\n", "uguale a\n", "diverso a/b/x.bin 3"}) {
    SCOPED_TRACE(aggiunta);
    // The bad line comes after the whole valid list, so a program that acted while reading would
    // have patched files before meeting it.
    root_.write("C/ELENCO", elenco_ + aggiunta);
    for (const char* azione : {"--annulla", "--verifica"}) {
      std::vector<std::string> args = {"--albero", azione};
      if (std::string(azione) == "--annulla") args.push_back("U");
      args.insert(args.end(), {"C", "T"});
      const PlainResult r = applica(args);
      // For --verifica 1 already means that records remain to be applied, so a refused list gives
      // 2; an apply reports it with 1.
      EXPECT_EQ(r.status, ExitStatus::exited(std::string(azione) == "--annulla" ? 1 : 2)) << r.err;
    }
    auto ora = albero_di(root_.path());
    // The test itself rewrote this file, so it is left out on both sides. A U directory created by
    // mistake would still show as an extra entry.
    ora.erase("C/ELENCO");
    auto atteso = prima;
    atteso.erase("C/ELENCO");
    EXPECT_EQ(ora, atteso);
  }
}

// Without --senza-fermate the first pair that differs stops the run, with
// its path on screen; (q) goes on without further stops.
TEST_F(AlberoE2E, ADifferingPairStopsTheRunUntilItIsAnswered) {
  PtySession s(pelvaro_session(root_.path(), {"--albero", "--esito", "uno", "due", "C"}));
  ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
  EXPECT_EQ(s.row_text(7), row80(3, "Coppia: a/b/molte.bin"));
  EXPECT_EQ(s.colour(8, 3), kRed);
  EXPECT_TRUE(s.wait_idle());
  EXPECT_FALSE(fs::exists(root_.file("C/ELENCO"))) << "the list is named only at the end";
  s.send("q");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(1)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), row80(3, "Gli alberi sono diversi! Voci diverse:11"));
  EXPECT_EQ(read_file(root_.file("C/ELENCO")), elenco_codici_);
}

// Every hidden name under a directory: a temporary file left behind.
std::vector<std::string> nascosti_in(const std::string& radice) {
  std::vector<std::string> trovati;
  for (const auto& e : fs::recursive_directory_iterator(radice)) {
    if (e.path().filename().string().starts_with(".pelvaro-")) trovati.push_back(e.path().string());
  }
  return trovati;
}

// A terminating signal at the question leaves no temporary file in the
// code directory, and its mark: the same command given again takes away
// what the run left and makes the whole list.
TEST_F(AlberoE2E, ASignalAtTheQuestionLeavesNoHiddenFileAndTheSameCommandStartsAfresh) {
  for (const int segnale : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(segnale);
    fs::remove_all(root_.file("C"));
    PtySession s(pelvaro_session(root_.path(), {"--albero", "uno", "due", "C"}));
    ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
    ASSERT_TRUE(s.wait_idle());
    s.signal(segnale);
    ASSERT_EQ(s.wait_exit(), ExitStatus::signaled(segnale)) << s.screen_text();
    EXPECT_EQ(nascosti_in(root_.file("C")), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(root_.file("C/ELENCO.in-corso")));
    EXPECT_FALSE(fs::exists(root_.file("C/ELENCO")));

    const PlainResult r = pelvaro({"--albero", "-s", "uno", "due", "C"});
    ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
    EXPECT_EQ(r.out, elenco_codici_);
    EXPECT_NE(r.err.find("Prima di cominciare ho tolto i codici di un confronto non finito."), std::string::npos) << r.err;
    std::map<std::string, std::string> atteso = codici_;
    atteso["ELENCO"] = elenco_codici_;
    atteso["a/"] = "";
    atteso["a/b/"] = "";
    EXPECT_EQ(albero_di(root_.file("C")), atteso);
  }
}

// With no terminal to answer the first stop, standard output has nothing
// and the code directory is left empty: the same command with -s goes on.
TEST_F(AlberoE2E, AStopThatNoOneCanAnswerLeavesNothingHalfDone) {
  const PlainResult r = pelvaro({"--albero", "-e", "uno", "due", "C"});
  EXPECT_EQ(r.status, ExitStatus::exited(2)) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Il confronto non \xC3\xA8 finito: la directory dei codici \xC3\xA8 di nuovo vuota."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(albero_di(root_.file("C")), (std::map<std::string, std::string>{}));
  const PlainResult di_nuovo = pelvaro({"--albero", "-s", "-e", "uno", "due", "C"});
  EXPECT_EQ(di_nuovo.status, ExitStatus::exited(1)) << di_nuovo.err;
  EXPECT_EQ(di_nuovo.out, elenco_codici_);
}

// A code past the limit on the size of files (ulimit -f) is a line of the
// list, with no file of it left under any name, and the run goes on.
TEST_F(AlberoE2E, ACodePastTheFileSizeLimitIsALineAndLeavesNoHiddenFile) {
  std::vector<std::size_t> tutte;
  for (std::size_t p = 1; p <= 8000; ++p) tutte.push_back(p);
  coppia("zz-enorme", contenuto(8000, 5), cambiato(contenuto(8000, 5), tutte));
  PlainOptions o;
  o.argv = {"/bin/sh", "-c", "ulimit -f 40; exec \"$0\" \"$@\"", PELVARO_BIN, "--albero", "-s", "-e", "uno", "due", "C"};
  o.cwd = root_.path();
  o.limit = std::chrono::milliseconds(60000);
  const PlainResult r = run_plain(o);
  EXPECT_EQ(r.status, ExitStatus::exited(2)) << r.err;
  EXPECT_NE(r.out.find("errore zz-enorme codice non salvato: file troppo grande\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(root_.file("C/ELENCO")), r.out);
  EXPECT_EQ(nascosti_in(root_.file("C")), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(root_.file("C/zz-enorme.ccc")));
  EXPECT_TRUE(fs::exists(root_.file("C/a/b/x.bin.ccc"))) << "the other pairs have their codes";
}

// Names that a code directory holds for itself, in the trees: the list is
// saved, each code has a place of its own, and pelvaro-applica finds them.
TEST_F(AlberoE2E, PathsNamedLikeTheListOrACodeArePatchedLikeAnyOther) {
  for (const char* d : {"ELENCO", "x.ccc", "ELENCO.in-corso"}) {
    fs::create_directory(root_.file(std::string("uno/") + d));
    fs::create_directory(root_.file(std::string("due/") + d));
  }
  coppia("ELENCO/f", "uno", "due");
  coppia("ELENCO.in-corso/f", "tre", "tra");
  coppia("x.ccc/g", "abc", "abd");
  coppia("x", "xy", "xz");
  ASSERT_EQ(pelvaro({"--albero", "-s", "uno", "due", "C"}).status, ExitStatus::exited(0));
  const std::string elenco = read_file(root_.file("C/ELENCO"));
  EXPECT_NE(elenco.find("diverso ELENCO/f 3\n"), std::string::npos) << elenco;
  EXPECT_TRUE(fs::exists(root_.file("C/ELENCO.ccd/f.ccc")));
  EXPECT_TRUE(fs::exists(root_.file("C/ELENCO.in-corso.ccd/f.ccc")));
  EXPECT_TRUE(fs::exists(root_.file("C/x.ccc.ccd/g.ccc")));
  EXPECT_TRUE(fs::exists(root_.file("C/x.ccc")));
  EXPECT_FALSE(fs::exists(root_.file("C/ELENCO.in-corso")));

  fs::copy(root_.file("due"), root_.file("T"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const PlainResult fatto = applica({"--albero", "--annulla", "U", "C", "T"});
  ASSERT_EQ(fatto.status, ExitStatus::exited(0)) << fatto.err;
  for (const char* nome : {"ELENCO/f", "ELENCO.in-corso/f", "x.ccc/g", "x", "a/b/x.bin"}) {
    EXPECT_EQ(read_file(root_.file(std::string("T/") + nome)), read_file(root_.file(std::string("uno/") + nome))) << nome;
  }
  ASSERT_EQ(applica({"--albero", "U", "T"}).status, ExitStatus::exited(0));
  EXPECT_EQ(albero_di(root_.file("T")), albero_di(root_.file("due")));
}

// Without stops on a terminal the list that does not fit stops above the
// last row with the number of lines left out: the counts, the verdict and
// the list's first lines stay on the screen, every row within 80 columns.
TEST_F(AlberoE2E, WithoutStopsTheReportAndTheCountsStayOnTheScreen) {
  for (int i = 0; i < 30; ++i) root_.write("due/z" + std::to_string(10 + i), "z");
  PtySession s(pelvaro_session(root_.path(), {"--albero", "-s", "uno", "due", "C"}));
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(8), row80(3, "Coppie: 6  Voci diverse: 41  Solo nel primo: 2  Solo nel secondo: 31"));
  EXPECT_EQ(s.row_text(9), row80(3, "Gli alberi sono diversi! Voci diverse:41"));
  EXPECT_EQ(s.row_text(10), row80(3, "Codici salvati: 4 file. Elenco nel file: C/ELENCO"));
  EXPECT_EQ(s.row_text(12), row80(2, "diverso a/b/molte.bin 76"));
  EXPECT_EQ(s.row_text(13), row80(2, "diverso a/b/x.bin 3"));
  EXPECT_EQ(s.row_text(23), row80(2, "... e altre 30 righe: tutte nel file C/ELENCO"));
  expect_mode_restored(s);
}

}  // namespace
}  // namespace pelvaro::e2e
