// The apply of a tree, in process, on a fake file system: a symbolic link
// anywhere on a path of the target, of the code directory or of the undo
// tree is refused and named, whether it was there before the run or put
// there between the check and the use; the file written is the one
// checked; several names of one file; the undo list on the disk before each
// file changes, and a stopped apply gone on with or gone back from.

#include "applica/albero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "codice_di_prova.h"
#include "support/fake_file_system.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFile = "abcdefghij";
constexpr const char* kCorto = "0123";
// The two files once applied: sub/in/f gets X at 2 and Y at 5, g Z at 1.
constexpr const char* kFileCorretto = "aXcdYfghij";
constexpr const char* kCortoCorretto = "Z123";

const std::string kFermato =
    "Per finire, ripetere lo stesso comando; per tornare all'albero di prima: pelvaro-applica --albero U T\n";

std::string messaggio(const std::string& nome, const std::string& testo) {
  return "pelvaro-applica: " + nome + ": " + testo + "\n";
}
std::string collegamento(const std::string& nome) {
  return messaggio(nome, "\xC3\xA8 un collegamento simbolico: non lo seguo; niente \xC3\xA8 stato cambiato");
}
const std::string kNonCorrisponde =
    messaggio("T", "l'albero non corrisponde all'elenco dei codici (1 voce): niente \xC3\xA8 stato cambiato");

// A tree T of two files, g and sub/in/f, its code directory C and, outside
// both, a decoy of the same shape that no apply may touch.
class AlberoApplicaTest : public ::testing::Test, public FileFinti {
 public:
  void SetUp() override {
    for (const char* d : {"T", "T/sub", "T/sub/in", "C", "C/sub", "C/sub/in", "decoy", "decoy/in", "altro",
                          "altro/in", "vuota"}) {
      fs::create_directory(p(d));
    }
    scrivi("T/g", kCorto);
    scrivi("T/sub/in/f", kFile);
    scrivi("decoy/in/f", kFile);
    scrivi("decoy/f", kFile);
    scrivi("C/ELENCO", "diverso g 1\ndiverso sub/in/f 2\n");
    scrivi("C/g.ccc", codice_di_prova({{1, 'Z'}}, false));
    scrivi("C/sub/in/f.ccc", codice_di_prova({{2, 'X'}, {5, 'Y'}}, false));
    // Another sound code for the same file, at other positions.
    scrivi("altro/in/f.ccc", codice_di_prova({{1, 'Q'}, {9, 'Q'}}, false));
    scrivi("altro/ELENCO", "diverso g 1\ndiverso sub/in/f 2\n");
  }

  int esegui(Azione azione, const std::string& codici, const std::string& annulla = "") {
    Comando c;
    c.azione = azione;
    c.albero = true;
    c.codice = codici;
    c.bersaglio = "T";
    c.annulla = annulla;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int stato = applica_albero(c, file_system);
    uscita = ::testing::internal::GetCapturedStdout();
    errori = ::testing::internal::GetCapturedStderr();
    return stato;
  }

  // A directory put aside and a symbolic link to `dove` in its place.
  void scambia(const std::string& nome, const std::string& dove) {
    fs::rename(p(nome), p(nome + "-vero"));
    fs::create_symlink(dove, p(nome));
  }

  void intatti() {
    EXPECT_EQ(leggi("decoy/in/f"), kFile) << "written outside the tree";
    EXPECT_EQ(leggi("decoy/f"), kFile) << "written outside the tree";
    EXPECT_TRUE(fs::is_empty(p("vuota"))) << "written outside the undo tree";
  }

  std::string uscita;
  std::string errori;
};

struct CasoCollegamento {
  const char* nome;
  std::function<void(AlberoApplicaTest&)> prepara;
  Azione azione;
  std::string annulla;
  std::string codici;
  int stato;
  std::string errori;
};
void PrintTo(const CasoCollegamento& caso, std::ostream* os) { *os << caso.nome; }

class CollegamentoTest : public AlberoApplicaTest, public ::testing::WithParamInterface<CasoCollegamento> {};

// A link on any path the run would take, there before the run: refused
// and named before anything is written, whatever the action.
TEST_P(CollegamentoTest, ALinkAnywhereOnAPathIsRefusedAndNamed) {
  const CasoCollegamento& caso = GetParam();
  caso.prepara(*this);
  EXPECT_EQ(esegui(caso.azione, caso.codici.empty() ? "C" : caso.codici, caso.annulla), caso.stato);
  EXPECT_EQ(errori, caso.errori);
  EXPECT_EQ(uscita, "");
  intatti();
  EXPECT_EQ(leggi("T/g"), kCorto);
  EXPECT_FALSE(esiste("U/ELENCO")) << "the undo tree is made only once everything is checked";
}

void a_decoy(AlberoApplicaTest& t, const std::string& nome, bool assoluto, const std::string& relativo) {
  fs::remove_all(t.p(nome));
  fs::create_symlink(assoluto ? t.p("decoy") + relativo : relativo, t.p(nome));
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, CollegamentoTest,
    ::testing::Values(
        CasoCollegamento{"TheFirstLevelToADecoy", [](AlberoApplicaTest& t) { a_decoy(t, "T/sub", false, "../decoy"); },
                         Azione::applica, "", "", 1, collegamento("T/sub") + kNonCorrisponde},
        CasoCollegamento{"TheFirstLevelAbsolute", [](AlberoApplicaTest& t) { a_decoy(t, "T/sub", true, ""); },
                         Azione::applica, "", "", 1, collegamento("T/sub") + kNonCorrisponde},
        CasoCollegamento{"TheSecondLevel", [](AlberoApplicaTest& t) { a_decoy(t, "T/sub/in", false, "../../decoy/in"); },
                         Azione::applica, "", "", 1, collegamento("T/sub/in") + kNonCorrisponde},
        CasoCollegamento{"TheSecondLevelAbsolute", [](AlberoApplicaTest& t) { a_decoy(t, "T/sub/in", true, "/in"); },
                         Azione::applica, "", "", 1, collegamento("T/sub/in") + kNonCorrisponde},
        CasoCollegamento{"WithAnUndoTree", [](AlberoApplicaTest& t) { a_decoy(t, "T/sub", false, "../decoy"); },
                         Azione::applica, "U", "", 1, collegamento("T/sub") + kNonCorrisponde},
        // A check reads nothing outside either: a fault, status 2.
        CasoCollegamento{"ACheck", [](AlberoApplicaTest& t) { a_decoy(t, "T/sub", false, "../decoy"); },
                         Azione::verifica, "", "", 2, collegamento("T/sub") + kNonCorrisponde},
        CasoCollegamento{"ACheckOnTheSecondLevel", [](AlberoApplicaTest& t) { a_decoy(t, "T/sub/in", true, "/in"); },
                         Azione::verifica, "", "", 2, collegamento("T/sub/in") + kNonCorrisponde},
        CasoCollegamento{"ADirectoryOfTheCodes", [](AlberoApplicaTest& t) { a_decoy(t, "C/sub", false, "../altro"); },
                         Azione::applica, "", "", 1, collegamento("C/sub") + kNonCorrisponde},
        CasoCollegamento{"TheListOfTheCodes",
                         [](AlberoApplicaTest& t) {
                           fs::remove(t.p("C/ELENCO"));
                           fs::create_symlink("../altro/ELENCO", t.p("C/ELENCO"));
                         },
                         Azione::applica, "", "", 1, collegamento("C/ELENCO")},
        // The tree named is taken as named, links and all: only below it is
        // none followed.
        CasoCollegamento{"AnUndoTreeWithALink",
                         [](AlberoApplicaTest& t) {
                           fs::create_directory(t.p("U"));
                           fs::create_symlink("../vuota", t.p("U/sub"));
                         },
                         Azione::applica, "U", "", 1,
                         messaggio("U", "esiste gi\xC3\xA0 e non \xC3\xA8 una directory vuota: non la uso; niente "
                                        "\xC3\xA8 stato cambiato")}));

// The race the check cannot see: a directory swapped for a link, or a file
// for another, between the check and the use, made at a fixed call. The
// apply goes from the list's last line, sub/in/f, so nothing is written
// before it; the link is named, nothing outside any tree changes.
struct CasoScambio {
  const char* nome;
  Chiamata chiamata;  // before this call on this name, its volta-th
  const char* su;
  int volta;
  std::function<void(AlberoApplicaTest&)> scambio;
  std::string errori;
};
void PrintTo(const CasoScambio& caso, std::ostream* os) { *os << caso.nome; }

class ScambioTest : public AlberoApplicaTest, public ::testing::WithParamInterface<CasoScambio> {};

TEST_P(ScambioTest, WhatIsSwappedAfterTheCheckIsNotFollowed) {
  const CasoScambio& caso = GetParam();
  bool fatto = false;
  file_system.prima = [&](Chiamata c, const std::string& nome, int volta) {
    if (!fatto && c == caso.chiamata && nome == caso.su && volta == caso.volta) {
      fatto = true;
      caso.scambio(*this);
    }
  };
  EXPECT_EQ(esegui(Azione::applica, "C", "U"), 1);
  file_system.prima = nullptr;
  EXPECT_TRUE(fatto);
  EXPECT_EQ(errori, caso.errori);
  intatti();
  EXPECT_EQ(leggi("T/g"), kCorto);
  const std::string f = esiste("T/sub-vero") ? "T/sub-vero/in/f" : "T/sub/in/f";
  EXPECT_EQ(leggi(f), kFile) << "the file checked is not changed";
  EXPECT_EQ(leggi("U/ELENCO"), "") << "no file was changed";
}

// The apply of sub/in/f begins with the second opening of its code.
constexpr Chiamata kApre = Chiamata::open;
constexpr const char* kCodiceF = "C/sub/in/f.ccc";

INSTANTIATE_TEST_SUITE_P(
    Tabella, ScambioTest,
    ::testing::Values(
        CasoScambio{"TheTargetsDirectory", kApre, kCodiceF, 2,
                    [](AlberoApplicaTest& t) { t.scambia("T/sub", "../decoy"); },
                    messaggio("T/sub/in/f", "un collegamento simbolico non seguito (o troppi collegamenti)") +
                        messaggio("T/sub", "\xC3\xA8 un collegamento simbolico: non lo seguo") +
                        messaggio("T", "corretti 0 file su 2") + kFermato},
        CasoScambio{"TheTargetForAnotherFile", kApre, kCodiceF, 2,
                    [](AlberoApplicaTest& t) {
                      t.scrivi("T/sub/in/nuovo", kFile);
                      fs::rename(t.p("T/sub/in/nuovo"), t.p("T/sub/in/f"));
                    },
                    messaggio("T/sub/in/f", "non \xC3\xA8 pi\xC3\xB9 il file controllato: niente \xC3\xA8 stato "
                                            "cambiato") +
                        messaggio("T", "corretti 0 file su 2") + kFermato},
        CasoScambio{"AnUndoDirectory", kApre, kCodiceF, 2,
                    [](AlberoApplicaTest& t) { t.scambia("U/sub", "../vuota"); },
                    messaggio("U/sub/in/f.ccc", "creazione non riuscita: un collegamento simbolico non seguito (o "
                                                "troppi collegamenti)") +
                        messaggio("U/sub", "\xC3\xA8 un collegamento simbolico: non lo seguo") +
                        messaggio("T", "corretti 0 file su 2") + kFermato},
        CasoScambio{"ADirectoryOfTheCodes", kApre, "C/sub", 2,
                    [](AlberoApplicaTest& t) { t.scambia("C/sub", "../altro"); },
                    messaggio("C/sub/in/f.ccc", "un collegamento simbolico non seguito (o troppi collegamenti)") +
                        messaggio("C/sub", "\xC3\xA8 un collegamento simbolico: non lo seguo") +
                        messaggio("T", "corretti 0 file su 2") + kFermato}));

TEST_F(AlberoApplicaTest, TheUndoListIsOnTheDiskBeforeEachFileChanges) {
  std::vector<std::pair<Chiamata, std::string>> chiamate;
  file_system.prima = [&](Chiamata c, const std::string& nome, int) { chiamate.emplace_back(c, nome); };
  ASSERT_EQ(esegui(Azione::applica, "C", "U"), 0) << errori;
  file_system.prima = nullptr;
  EXPECT_EQ(leggi("T/sub/in/f"), kFileCorretto);
  EXPECT_EQ(leggi("T/g"), kCortoCorretto);
  EXPECT_EQ(leggi("U/ELENCO"), "diverso sub/in/f 2\ndiverso g 1\n") << "in the order applied";
  const auto dove = [&](Chiamata c, const std::string& nome, std::size_t da = 0) {
    const auto it = std::find(chiamate.begin() + static_cast<std::ptrdiff_t>(da), chiamate.end(), std::pair(c, nome));
    return static_cast<std::size_t>(it - chiamate.begin());
  };
  std::size_t riga = 0;
  for (const auto& [file, codice] : {std::pair<std::string, std::string>{"T/sub/in/f", "U/sub/in/f.ccc"},
                                     {"T/g", "U/g.ccc"}}) {
    SCOPED_TRACE(file);
    const std::size_t scrittura = dove(Chiamata::pwrite, file);
    ASSERT_LT(scrittura, chiamate.size());
    const std::size_t nome_codice = dove(Chiamata::linkat, codice);
    riga = dove(Chiamata::write, "U/ELENCO", riga + 1);
    const std::size_t sync = dove(Chiamata::fsync, "U/ELENCO", riga);
    EXPECT_LT(nome_codice, riga) << "the undo code is named before the list names it";
    EXPECT_LT(riga, sync);
    EXPECT_LT(sync, scrittura) << "the list is on the disk before the file changes";
  }
  ASSERT_EQ(esegui(Azione::applica, "U"), 0) << errori;
  EXPECT_EQ(leggi("T/sub/in/f"), kFile);
  EXPECT_EQ(leggi("T/g"), kCorto);
}

// A write that fails half way through the tree: the same command goes on
// from there, each undo entry once; or the undo tree, as left, goes back.
TEST_F(AlberoApplicaTest, AStoppedApplyGoesOnOrGoesBack) {
  for (const bool avanti : {true, false}) {
    SCOPED_TRACE(avanti ? "going on" : "going back");
    scrivi("T/g", kCorto);
    scrivi("T/sub/in/f", kFile);
    fs::remove_all(p("U"));
    file_system.fallisci(Chiamata::pwrite, "T/g", file_system.chiamate(Chiamata::pwrite, "T/g") + 1, EIO);
    ASSERT_EQ(esegui(Azione::applica, "C", "U"), 1);
    EXPECT_NE(errori.find(messaggio("T", "corretti 1 file su 2") + kFermato), std::string::npos) << errori;
    EXPECT_EQ(leggi("T/sub/in/f"), kFileCorretto);
    EXPECT_EQ(leggi("U/ELENCO"), "diverso sub/in/f 2\ndiverso g 1\n");
    if (avanti) {
      ASSERT_EQ(esegui(Azione::applica, "C", "U"), 0) << errori;
      EXPECT_EQ(uscita.substr(0, uscita.find('\n') + 1),
                "U: c'\xC3\xA8 gi\xC3\xA0 l'annullamento di un'applicazione interrotta (2 file): la completo\n");
      EXPECT_EQ(leggi("T/g"), kCortoCorretto);
      EXPECT_EQ(leggi("T/sub/in/f"), kFileCorretto);
      EXPECT_EQ(leggi("U/ELENCO"), "diverso sub/in/f 2\ndiverso g 1\n") << "each entry once";
    }
    ASSERT_EQ(esegui(Azione::applica, "U"), 0) << errori;
    EXPECT_EQ(leggi("T/sub/in/f"), kFile);
    EXPECT_EQ(leggi("T/g"), kCorto);
  }
}

// An undo tree is gone on with only when it is one, of these codes.
TEST_F(AlberoApplicaTest, AnUndoTreeOfOtherCodesIsNotGoneOnWith) {
  fs::create_directory(p("U"));
  scrivi("U/ELENCO.annullamento", "");
  scrivi("U/ELENCO", "diverso h 1\n");
  EXPECT_EQ(esegui(Azione::applica, "C", "U"), 1);
  EXPECT_EQ(errori, messaggio("U", "esiste gi\xC3\xA0 e non \xC3\xA8 l'annullamento di questi codici: non la uso; "
                                   "niente \xC3\xA8 stato cambiato") +
                        "Per tornare all'albero di prima: pelvaro-applica --albero U T\n");
  EXPECT_EQ(leggi("T/g"), kCorto);
  EXPECT_EQ(leggi("U/ELENCO"), "diverso h 1\n");
}

// Two names of one file: with the same code the first applied leaves the
// other applied already, and the undo gives the file back; with codes that
// differ, each would undo the other: refused before any write.
TEST_F(AlberoApplicaTest, SeveralNamesOfOneFile) {
  fs::create_hard_link(p("T/g"), p("T/h"));
  scrivi("C/ELENCO", "diverso g 1\ndiverso h 1\ndiverso sub/in/f 2\n");
  scrivi("C/h.ccc", codice_di_prova({{1, 'Z'}}, false));
  ASSERT_EQ(esegui(Azione::applica, "C", "U"), 0) << errori;
  EXPECT_EQ(leggi("T/g"), kCortoCorretto);
  EXPECT_EQ(leggi("U/ELENCO"), "diverso sub/in/f 2\ndiverso h 1\n") << "g was found applied";
  ASSERT_EQ(esegui(Azione::applica, "U"), 0) << errori;
  EXPECT_EQ(leggi("T/h"), kCorto);
  EXPECT_TRUE(fs::equivalent(p("T/g"), p("T/h")));

  fs::remove_all(p("U"));
  scrivi("C/h.ccc", codice_di_prova({{2, 'W'}}, false));
  EXPECT_EQ(esegui(Azione::applica, "C", "U"), 1);
  EXPECT_EQ(errori, messaggio("T/h", "\xC3\xA8 lo stesso file di T/g (un collegamento fisico) e i due codici sono "
                                     "diversi: uno cambierebbe l'altro") +
                        kNonCorrisponde);
  EXPECT_EQ(leggi("T/g"), kCorto);
  EXPECT_FALSE(esiste("U"));
}

// A list cut short is refused, but for an undo list (marked as one) whose
// apply was stopped while it wrote its last line.
TEST_F(AlberoApplicaTest, OnlyAnUndoListMayEndInALineCutShort) {
  scrivi("C/ELENCO", "diverso g 1\ndiverso sub/in/f 2");
  EXPECT_EQ(esegui(Azione::applica, "C"), 1);
  EXPECT_EQ(errori, messaggio("C/ELENCO", "l'ultima riga non finisce: l'elenco non \xC3\xA8 intero"));
  EXPECT_EQ(leggi("T/g"), kCorto);
  scrivi("C/ELENCO.annullamento", "");
  EXPECT_EQ(esegui(Azione::applica, "C"), 0) << errori;
  EXPECT_EQ(leggi("T/g"), kCortoCorretto);
  EXPECT_EQ(leggi("T/sub/in/f"), kFile) << "the line cut short is left out";
}

}  // namespace
}  // namespace pelvaro::test
