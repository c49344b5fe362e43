// Tree mode in-process, against the screen model and the fake file system:
// the screen (title, box, track, path and counts), the report and the list
// paged at the end, Esc, and faults of one pair that become a line of the
// list while the run goes on.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/pair_reader.h"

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
    struct stat st {};
    ::lstat(p("uno/solo").c_str(), &st);
    char modo[8];
    std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    // With a code directory, the line that makes it follows its line.
    solo_ = std::string("solo-primo solo file\ncrea solo file ") + modo + " 1\n";
  }

  std::string solo_;  // the list's lines of uno/solo

  int esegui(std::vector<std::string> nomi, Opzioni opzioni = {}, bool con_uscita = false) {
    opzioni.albero = true;
    UscitaElenco uscita;
    if (con_uscita) uscita = [this](std::string_view r) { uscito += r; return true; };
    return esegui_albero(nomi, console, opzioni, file_system, uscita);
  }

  // What a directory holds, names only, sorted.
  std::vector<std::string> dentro(const std::string& nome) const {
    std::vector<std::string> nomi;
    for (const auto& e : std::filesystem::recursive_directory_iterator(p(nome))) {
      nomi.push_back(std::filesystem::relative(e.path(), p(nome)).string());
    }
    std::sort(nomi.begin(), nomi.end());
    return nomi;
  }

  FakeConsole console;
  std::string uscito;
};

// A file rewritten in place, its size kept: only its times tell.
void riscrivi_sul_posto(const std::string& percorso) {
  std::fstream f(percorso, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(0);
  f.put('#');
}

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
  EXPECT_EQ(riga(s, 13), "  solo-primo solo file");
  EXPECT_EQ(leggi("codici/ELENCO"), "diverso s/x 2\n" + solo_);
  EXPECT_EQ(leggi("codici/s/x.ccc"), file_codice_di({{3, 'c'}, {6, 'f'}}));
}

TEST_F(AlberoTest, OffATerminalTheListGoesOutAndNothingIsWrittenWithoutCodici) {
  Opzioni o;
  o.esito = true;
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due"}, o, true), 1);
  // Without a code directory, nothing to make the second tree the first.
  EXPECT_EQ(uscito, "diverso s/x 2\nsolo-primo solo file\n");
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
            "errore s/x primo albero: errore di ingresso/uscita\n" + solo_ + "diverso z 1\n");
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
            "collegamenti)\n" + solo_);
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
  // The list is kept, and the mark of a run not ended with it.
  EXPECT_EQ(riga(console.schermo, 12, 3), "Lo stesso comando toglie questi codici e ricomincia da capo.");
  EXPECT_TRUE(esiste("codici/ELENCO.in-corso"));

  // The same command again: what the run left goes, and the run is whole.
  file_system.prima = nullptr;
  console = FakeConsole{};
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 1);
  EXPECT_EQ(riga(console.schermo, 12, 3), "Prima di cominciare ho tolto i codici di un confronto non finito.");
  EXPECT_EQ(leggi("codici/ELENCO"), tutto + "diverso s/x 2\n" + solo_);
  EXPECT_FALSE(esiste("codici/ELENCO.in-corso"));
}

TEST_F(AlberoTest, TheListIsPagedAKeyAPageAndEscLeavesTheRest) {
  for (int i = 0; i < 40; ++i) scrivi("due/n" + std::to_string(10 + i), "b");
  console.premi("c ");  // the stop at s/x, then the first page
  console.tasti.push_back(kEsc);
  EXPECT_EQ(esegui({"uno", "due"}), 0);
  // The stop; rows 12..23 on the report's page, then a whole page, then Esc.
  EXPECT_EQ(console.attese, 3);
  EXPECT_EQ(riga(console.schermo, 0), "  solo-secondo n22 file");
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
      {"cc", 1, 2, "diverso s/x 2\n" + solo_ + "diverso t 1\n"},
      {"xq", 1, 2, "diverso s/x 2\n" + solo_ + "diverso t 1\n"},  // other keys wait on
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

// A pair whose second file is rewritten in place while it is read, its
// size kept, is no comparison: an error line, and no code, small pair or
// large, as file mode tells such a file.
TEST_F(AlberoTest, AFileRewrittenInPlaceWhileReadIsAnErrorLineWithNoCode) {
  const std::string grande = std::string(kByteLettura + 10, 'a');
  std::string grande2 = grande;
  grande2.back() = 'b';
  scrivi("uno/g", grande);
  scrivi("due/g", grande2);
  for (const char* nome : {"s/x", "g"}) {
    SCOPED_TRACE(nome);
    std::filesystem::remove_all(p("codici"));
    // Times well in the past, so that the rewrite moves them however fast it comes.
    const auto passato = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const char* lato : {"uno/", "due/"}) std::filesystem::last_write_time(p(std::string(lato) + nome), passato);
    bool fatto = false;
    file_system.prima_di_pread = [&](const std::string& letto, off_t offset) {
      if (letto == std::string("due/") + nome && offset == 0 && !fatto) {
        fatto = true;
        riscrivi_sul_posto(p(letto));
      }
    };
    console = FakeConsole{};
    Opzioni o;
    o.esito = true;
    o.senza_fermate = true;
    EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 2);
    EXPECT_TRUE(fatto);
    const std::string elenco = leggi("codici/ELENCO");
    EXPECT_NE(elenco.find(std::string("errore ") + nome + " secondo albero: il file \xC3\xA8 cambiato durante il confronto\n"),
              std::string::npos)
        << elenco;
    EXPECT_FALSE(esiste(std::string("codici/") + nome + ".ccc"));
    EXPECT_EQ(riga(console.schermo, 12, 3), "Coppie cambiate durante il confronto, senza codice: 1.");
    file_system.prima_di_pread = nullptr;
  }
  // Without --esito the run ends as file mode's does with such a file.
  const auto passato = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  std::filesystem::last_write_time(p("due/s/x"), passato);
  bool fatto = false;
  file_system.prima_di_pread = [&](const std::string& letto, off_t) {
    if (letto == "due/s/x" && !fatto) {
      fatto = true;
      riscrivi_sul_posto(p(letto));
    }
  };
  std::filesystem::remove_all(p("codici"));
  console = FakeConsole{};
  Opzioni o;
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 1);
  EXPECT_TRUE(fatto);
  file_system.prima_di_pread = nullptr;
  console = FakeConsole{};
  std::filesystem::remove_all(p("codici"));
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 0) << "unchanged, the same trees reach their report";
}

// The code directory is the run's alone: a second run on it while one
// holds it is refused, and writes nothing there.
TEST_F(AlberoTest, ASecondRunOnACodeDirectoryInUseIsRefused) {
  bool provata = false;
  FakeConsole seconda;
  int stato_seconda = -1;
  file_system.prima = [&](Chiamata c, const std::string& nome, int) {
    if (c != Chiamata::open || nome != "uno/s/x" || provata) return;
    provata = true;
    Opzioni o;
    o.esito = true;
    o.albero = true;
    o.senza_fermate = true;
    stato_seconda = esegui_albero({"uno", "due", "codici"}, seconda, o, file_system, {});
  };
  Opzioni o;
  o.esito = true;
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 1);
  ASSERT_TRUE(provata);
  EXPECT_EQ(stato_seconda, 2);
  EXPECT_EQ(riga(seconda.schermo, 1, 3), "La directory dei codici 'codici' \x8A in uso da un altro confronto.");
  EXPECT_EQ(riga(seconda.schermo, 2, 3), "Aspetta che finisca, o dai il nome di un'altra directory.");
  EXPECT_EQ(leggi("codici/ELENCO"), "diverso s/x 2\n" + solo_);
  EXPECT_EQ(dentro("codici"), (std::vector<std::string>{"ELENCO", "ELENCO.contenuti", "ELENCO.contenuti/solo.ccc", "s", "s/x.ccc"}));
  file_system.prima = nullptr;

  // Held by another process's lock just the same.
  const int fd = ::open(p("codici").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::filesystem::remove_all(p("codici/s"));
  std::filesystem::remove_all(p("codici/ELENCO.contenuti"));
  std::filesystem::remove(p("codici/ELENCO"));
  console = FakeConsole{};
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 2);
  EXPECT_EQ(riga(console.schermo, 1, 3), "La directory dei codici 'codici' \x8A in uso da un altro confronto.");
  EXPECT_TRUE(dentro("codici").empty());
  ::close(fd);
}

// Names of the trees that a code directory holds for itself (its list, a
// directory named like a code) take a place of their own.
TEST_F(AlberoTest, PathsThatLookLikeTheListOrACodeTakeAPlaceOfTheirOwn) {
  for (const char* d : {"uno/ELENCO", "due/ELENCO", "uno/x.ccc", "due/x.ccc"}) std::filesystem::create_directory(p(d));
  scrivi("uno/ELENCO/f", "1");
  scrivi("due/ELENCO/f", "2");
  scrivi("uno/x.ccc/g", "3");
  scrivi("due/x.ccc/g", "4");
  scrivi("uno/x", "5");
  scrivi("due/x", "6");
  Opzioni o;
  o.esito = true;
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 1);
  EXPECT_EQ(leggi("codici/ELENCO"), "diverso ELENCO/f 1\ndiverso s/x 2\n" + solo_ + "diverso x 1\ndiverso x.ccc/g 1\n");
  EXPECT_EQ(leggi("codici/ELENCO.ccd/f.ccc"), file_codice_di({{1, '1'}}));
  EXPECT_EQ(leggi("codici/x.ccc"), file_codice_di({{1, '5'}}));
  EXPECT_EQ(leggi("codici/x.ccc.ccd/g.ccc"), file_codice_di({{1, '3'}}));
}

// A run that ends early leaves its code directory so that the same
// command can be given again: emptied when no list can be had (no answer,
// a list that cannot be saved), marked after Esc, whose list is kept; the
// command given again takes away what a run left, and only that.
TEST_F(AlberoTest, AnEarlyEndLeavesTheCodeDirectoryForTheSameCommandAgain) {
  Opzioni esito;
  esito.esito = true;
  Opzioni senza = esito;
  senza.senza_fermate = true;
  const std::string intero = "diverso s/x 2\n" + solo_;

  // No answer: nothing listed anywhere, the directory empty.
  EXPECT_EQ(esegui({"uno", "due", "codici"}, esito, true), 2);
  EXPECT_EQ(riga(console.schermo, 10, 3), "Il confronto non \x8A finito: la directory dei codici \x8A di nuovo vuota.");
  EXPECT_EQ(uscito, "") << "standard output has the whole list or nothing";
  EXPECT_TRUE(esiste("codici"));
  EXPECT_TRUE(dentro("codici").empty());
  console = FakeConsole{};
  EXPECT_EQ(esegui({"uno", "due", "codici"}, senza), 1);
  EXPECT_EQ(leggi("codici/ELENCO"), intero);
  EXPECT_EQ(riga(console.schermo, 12), "  diverso s/x 2");

  // The list that cannot be saved: the same.
  std::filesystem::remove_all(p("codici"));
  file_system.fallisci(Chiamata::linkat, "codici/ELENCO", file_system.chiamate(Chiamata::linkat, "codici/ELENCO") + 1,
                       ENOSPC);
  console = FakeConsole{};
  EXPECT_EQ(esegui({"uno", "due", "codici"}, senza), 2);
  EXPECT_EQ(riga(console.schermo, 9, 3), "Impossibile scrivere il file del codice 'codici/ELENCO'.");
  EXPECT_EQ(riga(console.schermo, 11, 3), "Il confronto non \x8A finito: la directory dei codici \x8A di nuovo vuota.");
  EXPECT_TRUE(dentro("codici").empty());

  // A mark beside something no run of ours writes: nothing is taken away.
  std::filesystem::remove_all(p("codici"));
  std::filesystem::create_directories(p("codici/s"));
  scrivi("codici/s/x.ccc", "");
  scrivi("codici/ELENCO.in-corso", "");
  scrivi("codici/s/mio.txt", "mio");
  const std::vector<std::string> prima = dentro("codici");
  console = FakeConsole{};
  EXPECT_EQ(esegui({"uno", "due", "codici"}, senza), 2);
  EXPECT_EQ(riga(console.schermo, 1, 3), "Nella directory dei codici di un confronto non finito c'\x8A 'codici/s/mio.txt'.");
  EXPECT_EQ(dentro("codici"), prima);
}

// The calls of a run, in the order made, by the names the fake gives them.
struct Registro {
  struct Voce {
    Chiamata chiamata;
    std::string nome;
  };
  std::vector<Voce> voci;

  // Where the first (or last) call of this kind on a name for which `quale`
  // holds is; npos when there is none.
  template <typename F>
  std::size_t dove_se(Chiamata c, F quale, bool ultima = false) const {
    std::size_t trovata = std::string::npos;
    for (std::size_t k = 0; k < voci.size(); ++k) {
      if (voci[k].chiamata != c || !quale(voci[k].nome)) continue;
      trovata = k;
      if (!ultima) break;
    }
    return trovata;
  }
  std::size_t dove(Chiamata c, const std::string& nome) const {
    return dove_se(c, [&](const std::string& n) { return n == nome; });
  }
  std::vector<std::string> nomi(Chiamata c) const {
    std::vector<std::string> n;
    for (const Voce& v : voci) {
      if (v.chiamata == c) n.push_back(v.nome);
    }
    return n;
  }
};

bool temporaneo_in_codici(const std::string& nome) {
  return nome.starts_with("codici/") && nome.find("/.pelvaro-") != std::string::npos;
}

// The codes and contents take their names unsynced, and one syncfs of the
// code directory puts them and their directories on the disk after the
// last of them and before the list takes its name.
TEST_F(AlberoTest, TheCodesAreSyncedAllAtOnceBetweenTheLastOfThemAndTheList) {
  Registro registro;
  file_system.prima = [&](Chiamata c, const std::string& nome, int) { registro.voci.push_back({c, nome}); };
  Opzioni o;
  o.esito = true;
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 1);
  file_system.prima = nullptr;
  EXPECT_EQ(leggi("codici/ELENCO"), "diverso s/x 2\n" + solo_);
  EXPECT_EQ(leggi("codici/s/x.ccc"), file_codice_di({{3, 'c'}, {6, 'f'}}));
  EXPECT_EQ(leggi("codici/ELENCO.contenuti/solo.ccc"), "1");

  const std::vector<std::string> rinominati = registro.nomi(Chiamata::rename);
  ASSERT_EQ(std::count_if(rinominati.begin(), rinominati.end(), temporaneo_in_codici), 2)
      << "the code and the content";
  EXPECT_EQ(registro.nomi(Chiamata::syncfs), std::vector<std::string>{"codici"});
  const std::size_t sync = registro.dove(Chiamata::syncfs, "codici");
  const std::size_t ultimo = registro.dove_se(Chiamata::rename, temporaneo_in_codici, true);
  const std::size_t elenco = registro.dove(Chiamata::linkat, "codici/ELENCO");
  ASSERT_NE(elenco, std::string::npos);
  EXPECT_LT(ultimo, sync);
  EXPECT_LT(sync, elenco);
  // Only the mark, the list and the code directory are synced one by one.
  for (const std::string& nome : registro.nomi(Chiamata::fsync)) {
    EXPECT_TRUE(nome == "codici" || nome == "codici/ELENCO.in-corso") << nome;
  }

  // Without a code directory nothing is synced at all.
  registro.voci.clear();
  file_system.prima = [&](Chiamata c, const std::string& nome, int) { registro.voci.push_back({c, nome}); };
  console = FakeConsole{};
  EXPECT_EQ(esegui({"uno", "due"}, o, true), 1);
  file_system.prima = nullptr;
  EXPECT_TRUE(registro.nomi(Chiamata::syncfs).empty());
  EXPECT_TRUE(registro.nomi(Chiamata::fsync).empty());
}

// Where the system has no syncfs, each code and content and each directory
// on its way is synced before the list; where one of those fails, or
// syncfs itself could not write, the list is not saved, as when its own
// sync fails: no list, and the directory empty again for the same command.
TEST_F(AlberoTest, WhenSyncfsFailsEachCodeIsSyncedAndAFailedSyncLeavesNoList) {
  struct Caso {
    const char* nome;
    int syncfs;          // its errno
    const char* guasto;  // the fsync that fails after syncfs, or none
  };
  const std::vector<std::string> uno_a_uno{"codici/s/x.ccc", "codici/ELENCO.contenuti/solo.ccc", "codici/s",
                                           "codici/ELENCO.contenuti", "codici"};
  for (const Caso& caso : {Caso{"AllSynced", ENOSYS, nullptr}, Caso{"ACodeFails", ENOSYS, "codici/s/x.ccc"},
                           Caso{"AContentFails", ENOSYS, "codici/ELENCO.contenuti/solo.ccc"},
                           Caso{"ADirectoryFails", ENOSYS, "codici/s"}, Caso{"SyncfsCouldNotWrite", EIO, nullptr}}) {
    SCOPED_TRACE(caso.nome);
    std::filesystem::remove_all(p("codici"));
    file_system.fallisci(Chiamata::syncfs, "codici", file_system.chiamate(Chiamata::syncfs, "codici") + 1, caso.syncfs);
    if (caso.guasto != nullptr) {
      file_system.fallisci(Chiamata::fsync, caso.guasto, file_system.chiamate(Chiamata::fsync, caso.guasto) + 1, EIO);
    }
    Registro registro;
    file_system.prima = [&](Chiamata c, const std::string& nome, int) { registro.voci.push_back({c, nome}); };
    console = FakeConsole{};
    Opzioni o;
    o.esito = true;
    o.senza_fermate = true;
    const int stato = esegui({"uno", "due", "codici"}, o);
    file_system.prima = nullptr;
    const std::size_t sync = registro.dove(Chiamata::syncfs, "codici");
    ASSERT_NE(sync, std::string::npos);
    if (caso.guasto == nullptr && caso.syncfs != EIO) {
      EXPECT_EQ(stato, 1);
      EXPECT_EQ(leggi("codici/ELENCO"), "diverso s/x 2\n" + solo_);
      const std::size_t elenco = registro.dove(Chiamata::linkat, "codici/ELENCO");
      for (const std::string& nome : uno_a_uno) {
        SCOPED_TRACE(nome);
        std::size_t k = sync;
        while (k < registro.voci.size() && !(registro.voci[k].chiamata == Chiamata::fsync && registro.voci[k].nome == nome)) ++k;
        EXPECT_LT(k, elenco) << "synced after syncfs failed and before the list took its name";
      }
      continue;
    }
    EXPECT_EQ(stato, 2);
    EXPECT_EQ(riga(console.schermo, 9, 3), "Impossibile scrivere il file del codice 'codici/ELENCO'.");
    EXPECT_EQ(riga(console.schermo, 11, 3), "Il confronto non \x8A finito: la directory dei codici \x8A di nuovo vuota.");
    EXPECT_EQ(registro.dove(Chiamata::linkat, "codici/ELENCO"), std::string::npos) << "the list never had its name";
    EXPECT_TRUE(dentro("codici").empty());
  }
}

// A terminating signal in the middle of a run, while both a code and the
// list are held under temporary names (a file system without unnamed
// files): neither is left, the mark is, and the same command starts afresh.
TEST_F(AlberoTest, ASignalMidRunLeavesNoTemporaryFileAndTheSameCommandStartsAfresh) {
  Opzioni o;
  o.esito = true;
  o.albero = true;
  o.senza_fermate = true;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The names the program gives are the fake's, from its root.
    if (::chdir(dir.path().c_str()) != 0) ::_exit(3);
    // A test run as a background job may inherit SIGTERM ignored, which the
    // handlers respect; a handler an earlier test installed stays.
    struct sigaction ora {};
    if (::sigaction(SIGTERM, nullptr, &ora) == 0 && ora.sa_handler == SIG_IGN) {
      struct sigaction predefinita {};
      predefinita.sa_handler = SIG_DFL;
      sigemptyset(&predefinita.sa_mask);
      ::sigaction(SIGTERM, &predefinita, nullptr);
    }
    sigset_t nessuno;
    sigemptyset(&nessuno);
    ::sigprocmask(SIG_SETMASK, &nessuno, nullptr);
    // The third open of the code directory is the list's unnamed file
    // (after the lock's and the root the codes are opened from).
    file_system.fallisci(Chiamata::open, "codici", 3, EOPNOTSUPP);
    file_system.prima = [](Chiamata c, const std::string& nome, int) {
      if (c == Chiamata::write && nome.starts_with("codici/s/.pelvaro-")) ::raise(SIGTERM);
    };
    FakeConsole figlia;
    esegui_albero({"uno", "due", "codici"}, figlia, o, file_system, {});
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(dentro("codici"), (std::vector<std::string>{"ELENCO.in-corso", "s"}));

  Opzioni di_nuovo = o;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, di_nuovo), 1);
  EXPECT_EQ(riga(console.schermo, 12, 3), "Prima di cominciare ho tolto i codici di un confronto non finito.");
  EXPECT_EQ(leggi("codici/ELENCO"), "diverso s/x 2\n" + solo_);
  EXPECT_EQ(dentro("codici"), (std::vector<std::string>{"ELENCO", "ELENCO.contenuti", "ELENCO.contenuti/solo.ccc", "s", "s/x.ccc"}));
}

// Without stops the list has no pages: what fits below the report, and
// how many lines were left out, so that the report and the counts stay.
TEST_F(AlberoTest, WithoutStopsTheListEndsAboveTheLastRowAndTheReportStays) {
  for (int i = 0; i < 40; ++i) scrivi("due/n" + std::to_string(10 + i), "b");
  Opzioni o;
  o.senza_fermate = true;
  for (const bool con_codici : {false, true}) {
    SCOPED_TRACE(con_codici);
    std::filesystem::remove_all(p("codici"));
    console = FakeConsole{};
    std::vector<std::string> nomi = {"uno", "due"};
    if (con_codici) nomi.push_back("codici");
    EXPECT_EQ(esegui(nomi, o), 0);
    const ScreenModel& s = console.schermo;
    EXPECT_EQ(console.attese, 0);
    EXPECT_EQ(riga(s, 8, 3), "Coppie: 2  Voci diverse: 42  Solo nel primo: 1  Solo nel secondo: 40");
    EXPECT_EQ(riga(s, 9, 3), "Gli alberi sono diversi! Voci diverse:42");
    EXPECT_EQ(riga(s, 12), "  solo-secondo n10 file");
    EXPECT_EQ(riga(s, 22), "  solo-secondo n20 file");
    EXPECT_EQ(riga(s, 23), con_codici ? "  ... e altre 31 righe: tutte nel file codici/ELENCO"
                                      : "  ... e altre 31 righe: senza -s si vedono tutte.");
    EXPECT_EQ(riga(s, 24), "");
    for (int r = 0; r < kRows; ++r) EXPECT_TRUE(s.overflow(r).empty()) << r;
  }
}

// Counts too wide for one row take two, and the report and the list move
// a row down: nothing is written over, nothing goes past the last column.
TEST_F(AlberoTest, CountsTooWideForOneRowTakeTwoAndTheReportMovesDown) {
  char nome[16];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(nome, sizeof nome, "uno/p%05d", i);
    scrivi(nome, "");
    std::snprintf(nome, sizeof nome, "due/q%05d", i);
    scrivi(nome, "");
  }
  Opzioni o;
  o.senza_fermate = true;
  EXPECT_EQ(esegui({"uno", "due", "codici"}, o), 0);
  const ScreenModel& s = console.schermo;
  EXPECT_EQ(riga(s, 8, 3), "Coppie: 2  Voci diverse: 20002");
  EXPECT_EQ(riga(s, 9, 3), "Solo nel primo: 10001  Solo nel secondo: 10000");
  EXPECT_EQ(riga(s, 10, 3), "Gli alberi sono diversi! Voci diverse:20002");
  EXPECT_EQ(riga(s, 11, 3), "Codici salvati: 1 file. Elenco nel file: codici/ELENCO");
  EXPECT_EQ(riga(s, 12), "");
  EXPECT_EQ(riga(s, 13), "  solo-primo p00000 file");
  EXPECT_EQ(riga(s, 22), "  solo-primo p00009 file");
  EXPECT_EQ(riga(s, 23), "  ... e altre 19992 righe: tutte nel file codici/ELENCO");
  for (int r = 0; r < kRows; ++r) EXPECT_TRUE(s.overflow(r).empty()) << r;
}

TEST(RigheContiTest, EveryCountFitsTheRowsOfTheScreen) {
  const int larghezza = kColumns - 3;
  struct Caso {
    std::int64_t coppie, diverse, primo, secondo;
    std::vector<std::string> righe;
  };
  const std::int64_t massimo = INT64_MAX;
  const std::string m = std::to_string(massimo);
  const Caso casi[] = {
      {2, 3, 1, 0, {"Coppie: 2  Voci diverse: 3  Solo nel primo: 1  Solo nel secondo: 0"}},
      {9999, 9999, 999, 999, {"Coppie: 9999  Voci diverse: 9999  Solo nel primo: 999  Solo nel secondo: 999"}},
      {10000, 10000, 1000, 1000, {"Coppie: 10000  Voci diverse: 10000", "Solo nel primo: 1000  Solo nel secondo: 1000"}},
      {massimo, massimo, massimo, massimo,
       {"Coppie: " + m + "  Voci diverse: " + m, "Solo nel primo: " + m + "  Solo nel secondo: " + m}},
  };
  for (const Caso& caso : casi) {
    const std::vector<std::string> righe = righe_conti(caso.coppie, caso.diverse, caso.primo, caso.secondo, larghezza);
    EXPECT_EQ(righe, caso.righe);
    for (const std::string& r : righe) EXPECT_LE(static_cast<int>(r.size()), larghezza) << r;
  }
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
