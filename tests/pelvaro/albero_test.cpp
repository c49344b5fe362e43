// Tree mode in-process, against the screen model and the fake file system:
// the screen (title, box, track, path and counts), the report and the list
// paged at the end, Esc, and faults of one pair that become a line of the
// list while the run goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "pelvaro/albero.h"
#include "pelvaro/opzioni.h"
#include "support/fake_console.h"
#include "support/fake_file_system.h"
#include "support/formato_codice.h"

namespace pelvaro::test {
namespace {

class AlberoTest : public ::testing::Test, protected FileFinti {
 protected:
  void SetUp() override {
    for (const char* d : {"uno", "due", "uno/s", "due/s"}) std::filesystem::create_directory(p(d));
    scrivi("uno/a", "uguale");
    scrivi("due/a", "uguale");
    scrivi("uno/s/x", "abcdef");
    scrivi("due/s/x", "abXdeY");
    scrivi("uno/solo", "1");
  }

  int esegui(std::vector<std::string> nomi, Opzioni opzioni = {}, bool con_uscita = false) {
    opzioni.albero = true;
    UscitaElenco uscita;
    if (con_uscita) uscita = [this](std::string_view r) { uscito += r; return true; };
    return esegui_albero(nomi, console, opzioni, file_system, uscita);
  }

  FakeConsole console;
  std::string uscito;
};

TEST_F(AlberoTest, TheScreenHasTheTitleTheBoxTheCountsAndTheReportThenTheList) {
  Opzioni o;
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 0);
  const ScreenModel& s = console.schermo;
  EXPECT_EQ(riga(s, 1, 2), "Dolvane - Confronto file");
  EXPECT_EQ(testo(s, 3, 2, 54), std::string(53, '\xDB'));
  EXPECT_EQ(riga(s, 6, 3).substr(0, 4), "100%");
  EXPECT_EQ(riga(s, 6, 25), "Differenze trovate finora: 2");
  EXPECT_EQ(riga(s, 8, 3), "Coppie: 2  Voci diverse: 2  Solo nel primo: 1  Solo nel secondo: 0");
  EXPECT_EQ(riga(s, 9, 3), "Gli alberi sono diversi! Voci diverse:2");
  EXPECT_EQ(riga(s, 10, 3), "Codici salvati: 1 file. Elenco nel file: codici/ELENCO");
  EXPECT_EQ(riga(s, 12), "  diverso s/x 2");
  EXPECT_EQ(riga(s, 13), "  solo-primo solo");
  EXPECT_EQ(leggi("codici/ELENCO"), "diverso s/x 2\nsolo-primo solo\n");
  EXPECT_EQ(leggi("codici/s/x.ccc"), file_codice_di({{3, 'c'}, {6, 'f'}}));
}

TEST_F(AlberoTest, OffATerminalTheListGoesOutAndNothingIsWrittenWithoutCodici) {
  Opzioni o;
  o.esito = true;
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due"}, o, true), 1);
  EXPECT_EQ(uscito, "diverso s/x 2\nsolo-primo solo\n");
  EXPECT_FALSE(esiste("codici"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(AlberoTest, AReadFaultIsTheLineOfItsPairAndTheRunGoesOn) {
  scrivi("uno/z", "12");
  scrivi("due/z", "13");
  // Every read of it: the readers try a failed read again a block at a time.
  for (int volta = 1; volta <= 4; ++volta) file_system.fallisci(Chiamata::pread, "uno/s/x", volta, EIO);
  Opzioni o;
  o.esito = true;
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 2);
  EXPECT_EQ(leggi("codici/ELENCO"),
            "errore s/x primo albero: errore di ingresso/uscita\nsolo-primo solo\ndiverso z 1\n");
  EXPECT_FALSE(esiste("codici/s/x.ccc"));
  EXPECT_EQ(leggi("codici/z.ccc"), file_codice_di({{2, '2'}}));
}

// The code directory's subdirectory swapped for a link to one outside
// while the run waits at a stop: the next pair's code does not go through
// it, and nothing appears outside.
TEST_F(AlberoTest, ACodeDirectorySwappedForALinkAtAStopIsNotFollowed) {
  scrivi("uno/s/y", "12345");
  scrivi("due/s/y", "1234X");
  std::filesystem::create_directory(p("fuori"));
  console.all_attesa = [this](const ScreenModel&) {
    if (std::filesystem::is_symlink(p("codici/s"))) return;
    std::filesystem::rename(p("codici/s"), p("codici-s"));
    std::filesystem::create_directory_symlink("../fuori", p("codici/s"));
  };
  console.premi("cc");
  Opzioni o;
  o.esito = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 2);
  EXPECT_EQ(leggi("codici/ELENCO"),
            "diverso s/x 2\nerrore s/y codice non salvato: un collegamento simbolico non seguito (o troppi "
            "collegamenti)\nsolo-primo solo\n");
  EXPECT_TRUE(std::filesystem::is_empty(p("fuori"))) << "a code written outside the code directory";
  EXPECT_EQ(leggi("codici-s/x.ccc"), file_codice_di({{3, 'c'}, {6, 'f'}}));
}

TEST_F(AlberoTest, EscEndsTheRunWithTheReportOfWhatWasCompared) {
  for (int i = 0; i < 40; ++i) {
    scrivi("uno/f" + std::to_string(10 + i), "a");
    scrivi("due/f" + std::to_string(10 + i), "b");
  }
  // Esc typed once the pair f20 is opened: seen at a look at the keys after it.
  file_system.prima = [this](Chiamata c, const std::string& nome, int) {
    if (c == Chiamata::open && nome == "uno/f20") console.digitati.push_back(kEsc);
  };
  console.premi("q");  // the first stop: no more of them
  Opzioni o;
  o.esito = true;
  // Pairs were seen to differ: the trees differ, as a file does after Esc.
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 1);
  const std::string elenco = leggi("codici/ELENCO");
  EXPECT_EQ(riga(console.schermo, 9, 3),
            "Gli alberi sono diversi! Voci diverse:" + std::to_string(std::count(elenco.begin(), elenco.end(), '\n')));
  EXPECT_EQ(riga(console.schermo, 11, 3), "Confronto interrotto: l'elenco ha solo le voci confrontate fin qui.");
  std::string tutto;
  for (int i = 0; i < 40; ++i) tutto += "diverso f" + std::to_string(10 + i) + " 1\n";
  EXPECT_GE(elenco.size(), tutto.find("diverso f21"));
  EXPECT_LT(elenco.size(), tutto.size());
  EXPECT_EQ(tutto.substr(0, elenco.size()), elenco) << "the list is the start of the whole one";
}

TEST_F(AlberoTest, TheListIsPagedAKeyAPageAndEscLeavesTheRest) {
  for (int i = 0; i < 40; ++i) scrivi("due/n" + std::to_string(10 + i), "b");
  console.premi("c ");  // the stop at s/x, then the first page
  console.tasti.push_back(kEsc);
  EXPECT_EQ(esegui({"uno", "due"}), 0);
  // The stop; rows 12..23 on the report's page, then a whole page, then Esc.
  EXPECT_EQ(console.attese, 3);
  EXPECT_EQ(riga(console.schermo, 0), "  solo-secondo n22");
}

// The stops of one pair's differences, at each pair that differs: (c) goes
// on to the next stop, (e) ends the run with its report, an input that
// ended ends it early with nothing listed.
TEST_F(AlberoTest, EachDifferingPairStopsAndTheAnswersAreThoseOfOnePair) {
  scrivi("uno/t", "1");
  scrivi("due/t", "2");
  struct Caso {
    std::string tasti;
    int stato;       // with --esito
    int fermate;     // keys waited for
    std::string elenco;
  };
  const Caso casi[] = {
      {"cc", 1, 2, "diverso s/x 2\nsolo-primo solo\ndiverso t 1\n"},
      {"xq", 1, 2, "diverso s/x 2\nsolo-primo solo\ndiverso t 1\n"},  // other keys wait on
      {"e", 1, 1, "diverso s/x 2\n"},
      {"", 2, 1, ""},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.tasti);
    std::filesystem::remove_all(p("codici"));
    console = FakeConsole{};
    std::string domanda;
    console.all_attesa = [&](const ScreenModel& s) { domanda = riga(s, 8, 3) + "|" + riga(s, 7, 3); };
    console.premi(caso.tasti);
    Opzioni o;
    o.esito = true;
    EXPECT_EQ(esegui({"uno", "due", "codici"}, o), caso.stato);
    EXPECT_EQ(console.attese, caso.fermate);
    EXPECT_TRUE(domanda.starts_with("Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?|Coppia: "))
        << domanda;
    if (caso.tasti.empty()) {
      EXPECT_EQ(riga(console.schermo, 9, 3), "Non ho potuto leggere la risposta: l'ingresso \x8A finito.");
      EXPECT_FALSE(esiste("codici/ELENCO"));
    } else {
      EXPECT_EQ(leggi("codici/ELENCO"), caso.elenco);
    }
  }
}

TEST_F(AlberoTest, ACodeDirectoryThatHoldsSomethingIsRefusedAndLeftAlone) {
  std::filesystem::create_directory(p("codici"));
  scrivi("codici/mio", "mio");
  Opzioni o;
  o.esito = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 2);
  EXPECT_EQ(riga(console.schermo, 1, 3), "La directory dei codici 'codici' esiste gi\x85 e non \x8A vuota.");
  EXPECT_EQ(leggi("codici/mio"), "mio");
  EXPECT_FALSE(esiste("codici/ELENCO"));
  EXPECT_EQ(esegui({"uno", "due", "uno/s/dentro"}), 1);
  EXPECT_FALSE(esiste("uno/s/dentro"));
}

TEST(AlberoOpzioniTest, LongAndShortFormsAmongTheNamesAndNotAfterTwoDashes) {
  EXPECT_TRUE(leggi_opzioni({"--albero", "a", "b"}).opzioni.albero);
  EXPECT_TRUE(leggi_opzioni({"-sae", "a", "b"}).opzioni.albero);
  EXPECT_TRUE(leggi_opzioni({"a", "--albero", "b"}).opzioni.albero);
  EXPECT_EQ(leggi_opzioni({"a", "--albero", "b"}).nomi, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(leggi_opzioni({"--alb", "a", "b"}).opzioni.albero) << "a prefix that names only it";
  EXPECT_FALSE(leggi_opzioni({"--", "a", "--albero", "b"}).opzioni.albero);
  EXPECT_EQ(leggi_opzioni({"--", "a", "--albero"}).nomi, (std::vector<std::string>{"a", "--albero"}));
  EXPECT_FALSE(leggi_opzioni({"-s", "a", "b"}).opzioni.albero);
}

}  // namespace
}  // namespace pelvaro::test
