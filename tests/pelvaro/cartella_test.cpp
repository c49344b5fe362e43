// Directory mode: one comparison per entry of the first directory, one code
// file per pair in the current directory, keys and answers across pairs,
// the early ends, the code file names, and the report over all pairs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <ostream>
#include <set>
#include <string_view>

#include "pelvaro/confronto.h"
#include "pelvaro/esecuzione.h"
#include "pelvaro/pelvaro.h"
#include "pelvaro/progresso.h"
#include "support/fake_console.h"
#include "support/fake_file_system.h"
#include "support/limite_file.h"
#include "support/formato_codice.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

constexpr std::size_t kSlot = 12;
constexpr std::size_t kBlocco = 360;
constexpr std::uint8_t kPieno = 0xDB;

// Two files of one size; the second differs at each 1-based position given.
// The first file's bytes vary, so each record shows which byte it took.
struct Coppia {
  std::string uno;
  std::string due;
  std::vector<Slot> record;  // what its code file must hold, in order
};

Coppia coppia(std::size_t n, const std::vector<std::int64_t>& diff = {}) {
  Coppia c;
  c.uno.resize(n);
  for (std::size_t i = 0; i < n; ++i) c.uno[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  c.due = c.uno;
  for (const std::int64_t p : diff) {
    const auto i = static_cast<std::size_t>(p - 1);
    c.due[i] = static_cast<char>(~c.uno[i]);
    c.record.push_back(Slot{p, static_cast<unsigned char>(c.uno[i])});
  }
  return c;
}

std::vector<std::int64_t> pari(int quante) {
  std::vector<std::int64_t> p;
  for (int i = 1; i <= quante; ++i) p.push_back(2 * i);
  return p;
}

std::vector<Slot> primi(const std::vector<Slot>& v, std::size_t n) { return {v.begin(), v.begin() + n}; }

const std::string kDomanda = "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?";
const std::string kSecondaVuota = "Probabilmente la seconda directory \x8A vuota.";
const std::string kPrimaVuota = "Probabilmente la prima directory \x8A vuota.";

std::string collisione(const std::string& voce, const std::string& nome, const std::string& base,
                       const std::string& perche = "era gi\x85 usato") {
  return "   Codice di '" + voce + "' in '" + nome + "' ('" + base + "' " + perche + ").";
}

// The run's current directory is a third one holding "uno" and "due": a
// scratch directory of the fake file system, which the names in these
// tests are taken from; the process's own current directory never changes.
class CartellaTest : public ::testing::Test, public FileFinti {
 protected:
  void SetUp() override {
    ::mkdir(p("uno").c_str(), 0755);
    ::mkdir(p("due").c_str(), 0755);
  }
  int run(std::vector<std::string> args) { return esegui(args, console, Opzioni{}, file_system); }
  const ScreenModel& s() { return console.schermo; }

  void metti(const std::string& nome, const Coppia& c) {
    scrivi("uno/" + nome, c.uno);
    scrivi("due/" + nome, c.due);
  }
  // Keeps the screen as the user saw it at each wait for a key.
  void registra() {
    console.all_attesa = [this](const ScreenModel& m) { viste.push_back(m); };
  }

  void expect_codice(const std::string& nome, const std::vector<Slot>& record, std::size_t blocchi = 1) {
    ASSERT_TRUE(esiste(nome)) << nome;
    const std::string dati = leggi(nome);
    EXPECT_EQ(dati.size(), blocchi * kBlocco) << nome;
    std::vector<Slot> atteso = record;
    atteso.resize(blocchi * kBlocco / kSlot, Slot::riempitivo());
    EXPECT_EQ(leggi_slot_di(dati), atteso) << nome;
  }
  void expect_attr(const ScreenModel& m, int r, int da, int a, int attr) {
    for (int c = da; c <= a; ++c) EXPECT_EQ(m.at(r, c).attribute, attr) << r << "," << c;
  }
  // Row 9: the total over all pairs; row 11: how many code files.
  void expect_rapporto(std::int64_t totale, int file) {
    if (totale != 0) {
      const std::string t = "I file sono diversi! Differenze:" + std::to_string(totale);
      EXPECT_EQ(riga(s(), 9, 3), t);
      expect_attr(s(), 9, 3, 2 + static_cast<int>(t.size()), 4);
    } else {
      EXPECT_EQ(riga(s(), 9, 3), "File uguali!");
      expect_attr(s(), 9, 3, 14, 3);
    }
    const std::string c = "Codici salvati nella directory corrente: " + std::to_string(file) + " file.";
    EXPECT_EQ(riga(s(), 11, 3), c);
    expect_attr(s(), 11, 3, 2 + static_cast<int>(c.size()), 3);
  }
  void expect_traccia_vuota(const ScreenModel& m) {
    for (int c = 3; c <= 53; ++c) {
      EXPECT_EQ(m.at(4, c).glyph, kPieno) << c;
      EXPECT_EQ(m.at(4, c).attribute, 8) << c;
    }
  }
  // The first row that begins with t at column 0 or 3, or -1.
  int riga_con(const std::string& t) {
    for (int r = 0; r < kRows; ++r)
      if (riga(s(), r).starts_with(t) || riga(s(), r, 3).starts_with(t)) return r;
    return -1;
  }
  std::set<std::string> nella_corrente() {
    std::set<std::string> nomi;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) nomi.insert(e.path().filename().string());
    return nomi;
  }

  FakeConsole console;
  std::vector<ScreenModel> viste;
};

TEST_F(CartellaTest, EqualFilesGiveFillerCodeFilesAndSubdirectoriesAreNotCompared) {
  metti("A.TXT", coppia(1));
  metti("B.DAT", coppia(1000));
  metti("C.BIN", coppia(0));
  // Had it been compared, its missing twin would end the run.
  ::mkdir(p("uno/SOTTO.DIR").c_str(), 0755);
  scrivi("uno/SOTTO.DIR/DENTRO.TXT", "x");

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 0);
  for (const char* nome : {"A.ccc", "B.ccc", "C.ccc"}) {
    EXPECT_EQ(leggi(nome), std::string(kBlocco, '\xFF')) << nome;
  }
  EXPECT_FALSE(esiste("SOTTO.ccc"));
  EXPECT_FALSE(esiste("codice.txt")) << "directory mode opens no file of the third name";
  EXPECT_EQ(console.attese, 0);
  EXPECT_EQ(riga(s(), 1, 2), "Dolvane - Confronto file");
  expect_rapporto(0, 3);
  EXPECT_EQ(riga(s(), 12), "");
}

TEST_F(CartellaTest, FiveDifferencesAnsweredWithCAndTheNextPairStartsAfresh) {
  const Coppia a = coppia(200, {1, 10, 100, 199, 200});
  const Coppia b = coppia(200, {1});
  metti("A.BIN", a);
  metti("B.BIN", b);
  console.premi("cccccc");
  registra();

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 0);
  expect_codice("A.ccc", a.record);
  expect_codice("B.ccc", b.record);
  ASSERT_EQ(viste.size(), 6u);

  // The fifth stop of the first pair: its own count, before this difference.
  EXPECT_EQ(testo(viste[4], 6, 3, 6), "100%");
  EXPECT_EQ(riga(viste[4], 6, 25), "Differenze trovate finora: 4");

  // The second pair's first stop: track, percentage and counter start over.
  const ScreenModel& seconda = viste[5];
  expect_traccia_vuota(seconda);
  EXPECT_EQ(riga(seconda, 6, 3), "0%");
  EXPECT_EQ(riga(seconda, 7), "");
  EXPECT_EQ(riga(seconda, 8, 3), kDomanda);
  expect_rapporto(6, 2);
}

TEST_F(CartellaTest, BetweenPairsTheCounterAndTheEstimateAreBlanked) {
  // Long enough for a time sample at position 4,000,000.
  const Coppia a = coppia(4'000'010, {10, 4'000'005});
  const Coppia b = coppia(200, {1});
  metti("A.BIN", a);
  metti("B.BIN", b);
  console.premi("ccc");
  registra();

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 0);
  ASSERT_EQ(viste.size(), 3u);
  EXPECT_EQ(riga(viste[1], 6, 25), "Differenze trovate finora: 1");
  EXPECT_EQ(riga(viste[1], 7, 3).substr(0, 24), "Penso che manchino circa");

  EXPECT_EQ(riga(viste[2], 6, 3), "0%") << "no old figures beside the new pair's";
  EXPECT_EQ(riga(viste[2], 7), "");
  expect_codice("A.ccc", a.record);
  expect_codice("B.ccc", b.record);
  expect_rapporto(3, 2);
}

// What the fourth pair's second file is like when Esc came in the second pair.
enum class Quarta { Presente, Mancante, Diversa };

struct CasoEsc {
  const char* nome;
  Quarta quarta;
};
void PrintTo(const CasoEsc& caso, std::ostream* os) { *os << caso.nome; }


class CartellaEscTest : public CartellaTest, public ::testing::WithParamInterface<CasoEsc> {};

TEST_P(CartellaEscTest, EscInTheSecondPairEndsEveryLaterComparisonButNotTheirChecks) {
  const Coppia a = coppia(200);
  const Coppia b = coppia(200, {1, 200});
  const Coppia c = coppia(200, {5});
  Coppia d = coppia(200, {7});
  if (GetParam().quarta == Quarta::Diversa) d.due += "x";
  metti("A.BIN", a);
  metti("B.BIN", b);
  metti("C.BIN", c);
  metti("D.BIN", d);
  if (GetParam().quarta == Quarta::Mancante) std::filesystem::remove(p("due/D.BIN"));

  // At the second pair's first stop the user answers "c", then hits Esc.
  console.scatto = 1.0;
  console.premi("c");
  console.all_attesa = [this](const ScreenModel&) {
    if (console.attese == 1) console.digitati = {kEsc};
  };
  const int esito = run({"uno", "due", "codice.txt"});

  EXPECT_EQ(console.attese, 2) << "no stop after Esc";
  expect_codice("A.ccc", a.record);
  expect_codice("B.ccc", primi(b.record, 1));
  expect_codice("C.ccc", {});
  switch (GetParam().quarta) {
    case Quarta::Presente:
      EXPECT_EQ(esito, 0);
      expect_codice("D.ccc", {});
      expect_rapporto(1, 4);
      break;
    case Quarta::Mancante:
      EXPECT_EQ(esito, 1);
      EXPECT_FALSE(esiste("D.ccc"));
      EXPECT_EQ(riga(s(), 1, 3), "Nella seconda directory manca il file 'D.BIN'.");
      break;
    case Quarta::Diversa:
      EXPECT_EQ(esito, 1);
      EXPECT_FALSE(esiste("D.ccc"));
      EXPECT_GE(riga_con("I file hanno grandezze diverse!"), 0);
      EXPECT_EQ(riga_con("Codici salvati"), -1) << "no final report";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Tabella, CartellaEscTest,
                         ::testing::Values(CasoEsc{"AllPresent", Quarta::Presente},
                                           CasoEsc{"FourthMissing", Quarta::Mancante},
                                           CasoEsc{"FourthOfOtherSize", Quarta::Diversa}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(CartellaTest, EInTheFirstPairEndsThatPairOnly) {
  const Coppia a = coppia(10, {3, 5, 8});
  const Coppia b = coppia(10, {1, 4});
  metti("A.BIN", a);
  metti("B.BIN", b);
  console.premi("cecc");

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 0);
  expect_codice("A.ccc", primi(a.record, 2));
  expect_codice("B.ccc", b.record);
  EXPECT_EQ(console.attese, 4) << "the second pair stops at each of its differences";
  expect_rapporto(4, 2);
  // The first pair's code covers only what was compared of it.
  EXPECT_EQ(riga(s(), 10, 3), "Codice parziale per 1 file su 2: il confronto \x8A stato interrotto.");
  expect_attr(s(), 10, 3, 67, 3);
  EXPECT_EQ(riga(s(), 12), "") << "no pair stopped at the listing's end";
}

// Esc with no difference met: pairs were left uncompared, so the run never
// says "File uguali!"; it counts the pairs compared to their end.
TEST_F(CartellaTest, ACutShortRunCountsThePairsComparedWhole) {
  struct Caso {
    int kbhit_falsi;  // one key check in each 100-byte pair: at pass 1
    std::string riga9;
  };
  const Caso casi[] = {
      {0, "Confronto interrotto prima della fine del primo file: nessuna differenza."},
      {1, "Confronto interrotto: nessuna differenza nel primo file su 4."},
      {2, "Confronto interrotto: nessuna differenza nei primi 2 file su 4."},
      {4, "File uguali!"},
  };
  // One pass per byte pair, so the key checks fall where the table says.
  const Motore perbyte = [](Confronto& c) -> std::optional<ErroreConfronto> {
    while (c.in_corso()) c.passo_singolo();
    scrivi_diff(c.esecuzione());
    return c.errore();
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.riga9);
    console = FakeConsole{};
    for (const char* nome : {"A.BIN", "B.BIN", "C.BIN", "D.BIN"}) metti(nome, coppia(100));
    console.digitati = {kEsc};
    console.kbhit_falsi = caso.kbhit_falsi;
    console.scatto = 0.02;
    EXPECT_EQ(esegui({"uno", "due", "codice.txt"}, console, Opzioni{}, file_system, perbyte), 0);
    EXPECT_EQ(riga(s(), 9, 3), caso.riga9);
    expect_attr(s(), 9, 3, 2 + static_cast<int>(caso.riga9.size()), 3);
    EXPECT_EQ(riga(s(), 11, 3), "Codici salvati nella directory corrente: 4 file.");
    for (const char* nome : {"A.ccc", "B.ccc", "C.ccc", "D.ccc"}) expect_codice(nome, {});
  }
}

// The pairs wound up before stay complete; the pair at the stop leaves no
// code file, and the rest are never reached.
TEST_F(CartellaTest, NoAnswerAtAStopEndsTheRunEarly) {
  const Coppia a = coppia(10, {});
  const Coppia b = coppia(10, {4});
  const Coppia c = coppia(10, {5});
  metti("A.BIN", a);
  metti("B.BIN", b);
  metti("C.BIN", c);

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
  expect_codice("A.ccc", {});
  EXPECT_FALSE(esiste("B.ccc"));
  EXPECT_FALSE(esiste("C.ccc"));
  EXPECT_EQ(console.attese, 1);
  EXPECT_EQ(riga(s(), 8, 3), kDomanda);
  EXPECT_EQ(riga(s(), 9, 3), "Non ho potuto leggere la risposta: l'ingresso \x8A finito.");
  EXPECT_EQ(riga(s(), 10, 3), "Il confronto non \x8A finito; il codice di questa coppia non \x8A stato salvato.");
  expect_attr(s(), 9, 3, 57, 3);
  EXPECT_EQ(riga(s(), 11), "") << "no final report";
}

struct CasoPiena {
  const char* nome;
  std::vector<std::string> args;
  std::vector<int> tasti;
  std::size_t registrati;  // of the first pair's 35 differences
  std::size_t blocchi;
  bool senza_fermate = false;
};
void PrintTo(const CasoPiena& caso, std::ostream* os) { *os << caso.nome; }


class CartellaPienaTest : public CartellaTest, public ::testing::WithParamInterface<CasoPiena> {};

TEST_P(CartellaPienaTest, ThirtyFiveDifferencesInOnePair) {
  const auto& caso = GetParam();
  const Coppia a = coppia(100, pari(35));
  const Coppia b = coppia(10, {9});
  metti("A.BIN", a);
  metti("B.BIN", b);
  console.tasti = {caso.tasti.begin(), caso.tasti.end()};
  Opzioni opzioni;
  opzioni.senza_fermate = caso.senza_fermate;

  EXPECT_EQ(esegui(caso.args, console, opzioni, file_system), 0);
  expect_codice("A.ccc", primi(a.record, caso.registrati), caso.blocchi);
  expect_codice("B.ccc", b.record);
  EXPECT_EQ(console.attese, static_cast<int>(caso.tasti.size()));
  for (std::size_t i = 2; i < caso.args.size(); ++i) EXPECT_FALSE(esiste(caso.args[i])) << caso.args[i];
  expect_rapporto(static_cast<std::int64_t>(caso.registrati) + 1, 2);
  if (caso.registrati == 30) {
    // Stopped by the listing's size: the report says so, and names the pair.
    EXPECT_EQ(riga(s(), 10, 3), "Codice parziale per 1 file su 2: il confronto \x8A stato interrotto.");
    expect_attr(s(), 10, 3, 67, 3);
    EXPECT_EQ(riga(s(), 12), "   Fermati alla differenza 30, il resto non confrontato: 1 file.");
    EXPECT_EQ(riga(s(), 13), "   Codice di 'A.BIN'.");
  } else {
    EXPECT_EQ(riga(s(), 10), "");
    EXPECT_EQ(riga(s(), 12), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, CartellaPienaTest,
    ::testing::Values(
        // The comparison ends at the 30th difference: 30 records, no filler.
        CasoPiena{"PrintMode", {"uno", "due"}, {kEnter, 'q'}, 30, 1},
        CasoPiena{"PrintModeFourArguments", {"uno", "due", "tre", "quattro"}, {'q'}, 30, 1},
        // Every difference kept: a full block, then 5 records and 25 fillers.
        CasoPiena{"SaveMode", {"uno", "due", "codice.txt"}, {'q'}, 35, 2},
        // Without stops two names record every difference too, and read no key.
        CasoPiena{"WithoutStops", {"uno", "due"}, {}, 35, 2, true}),
    [](const auto& info) { return std::string(info.param.nome); });

// The message names the entry that has no namesake, or says that the
// second directory is empty when it holds no file at all.
TEST_F(CartellaTest, AMissingSecondFileAtTheThirdPairEndsTheRun) {
  struct Caso {
    const char* nome;
    bool cartella;  // a directory of that name in its place
    std::string riga1;
    std::string riga2;
  };
  const Caso casi[] = {
      {"missing", false, "Nella seconda directory manca il file 'C.BIN'.",
       "Ogni file va confrontato con quello dello stesso nome."},
      {"a directory", true, "Nella seconda directory 'C.BIN' non \x8A un file.", "Motivo: \x8A una directory."},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    console = FakeConsole{};
    std::filesystem::remove_all(p("due"));
    ::mkdir(p("due").c_str(), 0755);
    for (const char* n : {"A.ccc", "B.ccc"}) std::filesystem::remove(p(n));
    const Coppia a = coppia(10, {2});
    metti("A.BIN", a);
    metti("B.BIN", coppia(10));
    metti("C.BIN", coppia(10));
    metti("D.BIN", coppia(10));
    std::filesystem::remove(p("due/C.BIN"));
    if (caso.cartella) ::mkdir(p("due/C.BIN").c_str(), 0755);
    console.premi("c");

    EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
    expect_codice("A.ccc", a.record);
    expect_codice("B.ccc", {});
    EXPECT_FALSE(esiste("C.ccc"));
    EXPECT_FALSE(esiste("D.ccc"));
    EXPECT_EQ(riga(s(), 1, 3), caso.riga1);
    EXPECT_EQ(riga(s(), 2, 3), caso.riga2);
    expect_attr(s(), 1, 3, 2 + static_cast<int>(caso.riga1.size()), 3);
    EXPECT_EQ(s().cursor_row(), 3);
    EXPECT_EQ(s().cursor_col(), 0);
    EXPECT_EQ(riga(s(), 9), "") << "no final report";
    EXPECT_EQ(riga(s(), 11), "");
  }
}

TEST_F(CartellaTest, ASecondDirectoryWithoutFilesIsSaidToBeEmpty) {
  metti("A.BIN", coppia(10));
  std::filesystem::remove(p("due/A.BIN"));
  ::mkdir(p("due/sotto").c_str(), 0755);
  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
  EXPECT_EQ(riga(s(), 1, 3), kSecondaVuota);
  expect_attr(s(), 1, 3, 2 + static_cast<int>(kSecondaVuota.size()), 3);
  EXPECT_EQ(s().cursor_row(), 2);
  EXPECT_FALSE(esiste("A.ccc"));
}

struct CasoVuota {
  const char* nome;
  std::function<void(const ScratchDir&)> prepara;  // in the run's current directory
};
void PrintTo(const CasoVuota& caso, std::ostream* os) { *os << caso.nome; }


class CartellaVuotaTest : public CartellaTest, public ::testing::WithParamInterface<CasoVuota> {};

TEST_P(CartellaVuotaTest, AFirstDirectoryWithoutOrdinaryFilesEndsTheRun) {
  scrivi("due/A.BIN", "x");
  GetParam().prepara(dir);
  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
  EXPECT_EQ(riga(s(), 0), "");
  EXPECT_EQ(testo(s(), 1, 0, 2), "   ");
  EXPECT_EQ(riga(s(), 1, 3), kPrimaVuota);
  expect_attr(s(), 1, 3, 2 + static_cast<int>(kPrimaVuota.size()), 3);
  for (int r = 2; r < kRows; ++r) EXPECT_EQ(riga(s(), r), "") << r;
  EXPECT_EQ(s().cursor_row(), 2);
  EXPECT_EQ(s().cursor_col(), 0);
  EXPECT_EQ(nella_corrente(), (std::set<std::string>{"due", "uno"})) << "no code file";
}

INSTANTIATE_TEST_SUITE_P(Tabella, CartellaVuotaTest,
                         ::testing::Values(CasoVuota{"Empty", [](const ScratchDir&) {}},
                                           CasoVuota{"OnlySubdirectories",
                                                     [](const ScratchDir& d) {
                                                       ::mkdir(d.file("uno/SOTTO").c_str(), 0755);
                                                       ::mkdir(d.file("uno/A.BIN").c_str(), 0755);
                                                       d.write("uno/SOTTO/B.BIN", "x");
                                                     }},
                                           CasoVuota{"OnlyHiddenFiles",
                                                     [](const ScratchDir& d) { d.write("uno/.A.BIN", "x"); }}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(CartellaTest, CodeFileNamesComeFromTheEntryUpToItsFirstDot) {
  const std::vector<std::pair<std::string, std::string>> nomi = {
      {"A.B", "A.ccc"},
      {"DATI.TXT", "DATI.ccc"},
      {"LEGGIMI", "LEGGIMI.ccc"},
      {"archivio.tar.gz", "archivio.ccc"},
      {"una_voce_dal_nome_ben_piu_lungo_di_quindici.dati", "una_voce_dal_nome_ben_piu_lungo_di_quindici.ccc"},
  };
  std::vector<Coppia> coppie;
  for (std::size_t i = 0; i < nomi.size(); ++i) {
    coppie.push_back(coppia(20, {static_cast<std::int64_t>(i) + 1}));
    metti(nomi[i].first, coppie.back());
  }
  // A stale code file in a third directory is simply rewritten.
  scrivi("DATI.ccc", "vecchio contenuto");
  console.premi("q");

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 0);
  for (std::size_t i = 0; i < nomi.size(); ++i) expect_codice(nomi[i].second, coppie[i].record);
  expect_rapporto(static_cast<std::int64_t>(nomi.size()), static_cast<int>(nomi.size()));
  EXPECT_EQ(riga(s(), 12), "") << "no name was taken twice";
}

TEST_F(CartellaTest, CollidingCodeNamesGiveTheLaterEntryItsFullName) {
  const Coppia bin = coppia(10, {1});
  const Coppia txt = coppia(10, {2});
  const Coppia lista = coppia(10, {3});
  const Coppia lista_x = coppia(10, {4});
  metti("DATI.BIN", bin);
  metti("DATI.TXT", txt);
  metti("LISTA", lista);
  metti("LISTA.X", lista_x);
  console.premi("q");

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 0);
  expect_codice("DATI.ccc", bin.record);
  expect_codice("DATI.TXT.ccc", txt.record);
  expect_codice("LISTA.ccc", lista.record);
  expect_codice("LISTA.X.ccc", lista_x.record);
  expect_rapporto(4, 4);
  EXPECT_EQ(riga(s(), 12), collisione("DATI.TXT", "DATI.TXT.ccc", "DATI.ccc"));
  EXPECT_EQ(riga(s(), 13), collisione("LISTA.X", "LISTA.X.ccc", "LISTA.ccc"));
  EXPECT_EQ(riga(s(), 14), "");
}

TEST_F(CartellaTest, InTheFirstDirectoryNoComparedFileIsOverwritten) {
  // The current directory is the first directory.
  const std::vector<std::string> voci = {"LEGGIMI", "X.ccc", "X.dat", "X.dat.ccc"};
  std::vector<Coppia> coppie;
  for (std::size_t i = 0; i < voci.size(); ++i) {
    coppie.push_back(coppia(10, {static_cast<std::int64_t>(i) + 1}));
    scrivi(voci[i], coppie.back().uno);
    scrivi("due/" + voci[i], coppie.back().due);
  }
  console.premi("q");

  EXPECT_EQ(run({".", "due", "codice.txt"}), 0);
  for (std::size_t i = 0; i < voci.size(); ++i) EXPECT_EQ(leggi(voci[i]), coppie[i].uno) << voci[i];
  expect_codice("LEGGIMI.ccc", coppie[0].record);
  expect_codice("X.ccc.ccc", coppie[1].record);
  // X.ccc and X.dat.ccc are both compared files: the next free name.
  expect_codice("X.dat~2.ccc", coppie[2].record);
  expect_codice("X.dat.ccc.ccc", coppie[3].record);
  expect_rapporto(4, 4);
  // Run from the first directory, no code file takes the name of an entry.
  const std::string confrontato = "\x8A gi\x85 nelle directory";
  EXPECT_EQ(riga(s(), 12), collisione("X.ccc", "X.ccc.ccc", "X.ccc", confrontato));
  EXPECT_EQ(riga(s(), 13), collisione("X.dat", "X.dat~2.ccc", "X.ccc", confrontato));
  EXPECT_EQ(riga(s(), 14), collisione("X.dat.ccc", "X.dat.ccc.ccc", "X.ccc", confrontato));
}

TEST_F(CartellaTest, InTheSecondDirectoryNoFileIsOverwritten) {
  const Coppia a = coppia(10, {6});
  scrivi("uno/A.txt", a.uno);
  scrivi("A.txt", a.due);
  scrivi("A.ccc", "non un codice");
  console.premi("c");

  EXPECT_EQ(run({"uno", ".", "codice.txt"}), 0);
  EXPECT_EQ(leggi("A.txt"), a.due);
  EXPECT_EQ(leggi("A.ccc"), "non un codice");
  expect_codice("A.txt.ccc", a.record);
  EXPECT_EQ(riga(s(), 12), collisione("A.txt", "A.txt.ccc", "A.ccc", "\x8A gi\x85 nelle directory"));
}

TEST_F(CartellaTest, LongDirectoryNamesAreUsedWhole) {
  // The two names share far more than their first 50 characters.
  const std::string comune = "esterna/una_directory_dal_nome_davvero_molto_lungo_che_supera_i_sessanta";
  const std::string prima = comune + "_prima/annidata";
  const std::string seconda = comune + "_seconda/annidata";
  std::filesystem::create_directories(p(prima));
  std::filesystem::create_directories(p(seconda));
  const Coppia a = coppia(30, {5, 30});
  scrivi(prima + "/dati.bin", a.uno);
  scrivi(seconda + "/dati.bin", a.due);
  console.premi("cc");

  EXPECT_EQ(run({prima, seconda, "codice.txt"}), 0);
  expect_codice("dati.ccc", a.record);
  expect_rapporto(2, 1);
}

struct CasoGrandezze {
  const char* nome;
  bool dopo_una_coppia;  // an earlier pair was compared first
};
void PrintTo(const CasoGrandezze& caso, std::ostream* os) { *os << caso.nome; }

class CartellaGrandezzeTest : public CartellaTest, public ::testing::WithParamInterface<CasoGrandezze> {};

TEST_P(CartellaGrandezzeTest, APairOfOtherSizesNamesItsPathsAndEndsTheRun) {
  const bool dopo = GetParam().dopo_una_coppia;
  const Coppia a = coppia(10, {3});
  if (dopo) {
    metti("A.BIN", a);
    console.premi("c");
  }
  scrivi("uno/B.BIN", std::string(1000, 'b'));
  scrivi("due/B.BIN", std::string(1001, 'b'));
  metti("C.BIN", coppia(10));

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
  const int r = riga_con("I file hanno grandezze diverse!");
  if (dopo) {
    expect_codice("A.ccc", a.record);
    // Not cleared: the title and the box are still there.
    EXPECT_EQ(riga(s(), 1, 2), "Dolvane - Confronto file");
    for (int c = 2; c <= 54; ++c) EXPECT_EQ(s().at(3, c).glyph, kPieno) << c;
    // From the cursor after the percentage on row 6, as the first pair's
    // report would be from row 0.
    ASSERT_EQ(r, 7) << "below the progress lines";
  } else {
    // The screen is cleared first, and the report stands at its top.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(riga(s(), 1), "I file hanno grandezze diverse!");
    EXPECT_EQ(riga(s(), 3), "");
  }
  EXPECT_EQ(riga(s(), r + 3), "  'uno/B.BIN' -> 1000 Byte");
  EXPECT_EQ(riga(s(), r + 5), "  'due/B.BIN' -> 1001 Byte");
  // In the colour of console text, as on a cleared screen, whatever the
  // progress screen had in those cells.
  for (const int riga_testo : {r, r + 3, r + 5}) {
    const std::size_t lungo = riga(s(), riga_testo).size();
    for (std::size_t c = 0; c < lungo; ++c) {
      EXPECT_EQ(s().at(riga_testo, static_cast<int>(c)).attribute, 7) << riga_testo << "," << c;
    }
  }
  EXPECT_FALSE(esiste("B.ccc"));
  EXPECT_FALSE(esiste("C.ccc"));
  EXPECT_EQ(riga_con("Codici salvati"), -1) << "no final report";
}

INSTANTIATE_TEST_SUITE_P(Tabella, CartellaGrandezzeTest,
                         ::testing::Values(CasoGrandezze{"FirstPairOnTheClearedScreen", false},
                                           CasoGrandezze{"LaterPairOverTheProgressScreen", true}),
                         [](const auto& info) { return std::string(info.param.nome); });

// After "e" the question stays on row 8, and a later report goes round it.
TEST_F(CartellaTest, ALaterPairOfOtherSizesAfterELeavesTheQuestionStanding) {
  metti("A.BIN", coppia(10, {3}));
  scrivi("uno/B.BIN", std::string(10, 'b'));
  scrivi("due/B.BIN", std::string(11, 'b'));
  console.premi("e");
  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
  EXPECT_EQ(riga(s(), 6), "   0%");
  EXPECT_EQ(riga(s(), 7), "I file hanno grandezze diverse!");
  EXPECT_EQ(riga(s(), 8, 3), kDomanda);
  EXPECT_EQ(riga(s(), 10), "  'uno/B.BIN' -> 10 Byte");
  EXPECT_EQ(riga(s(), 12), "  'due/B.BIN' -> 11 Byte");
}

TEST_F(CartellaTest, TheReportCountsTheDifferencesOfEveryPair) {
  // The last pair is equal: the earlier pairs' differences still count.
  metti("A.BIN", coppia(10, {1, 2}));
  metti("B.BIN", coppia(10, {3, 4, 5}));
  metti("C.BIN", coppia(10));
  console.premi("q");

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 0);
  expect_rapporto(5, 3);
  EXPECT_EQ(riga(s(), 10), "") << "every pair compared whole";
  EXPECT_EQ(riga(s(), 12), "");
}

struct CasoCodiceRotto {
  const char* nome;
  std::function<bool(const ScratchDir&)> prepara;  // false when this system cannot set it up
  std::string riga9;
  std::string riga10;
};
void PrintTo(const CasoCodiceRotto& caso, std::ostream* os) { *os << caso.nome; }


class CartellaCodiceRottoTest : public CartellaTest, public ::testing::WithParamInterface<CasoCodiceRotto> {};

TEST_P(CartellaCodiceRottoTest, ACodeFileThatFailsEndsTheRun) {
  const auto& caso = GetParam();
  if (!caso.prepara(dir)) GTEST_SKIP() << "cannot be set up here";
  metti("A.BIN", coppia(10, {4}));
  metti("B.BIN", coppia(10, {4}));
  console.premi("cc");

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
  EXPECT_EQ(riga(s(), 9, 3), caso.riga9);
  EXPECT_EQ(riga(s(), 10, 3), caso.riga10);
  expect_attr(s(), 9, 3, 2 + static_cast<int>(caso.riga9.size()), 3);
  EXPECT_EQ(s().cursor_row(), 11);
  EXPECT_EQ(s().cursor_col(), 0);
  EXPECT_FALSE(esiste("B.ccc")) << "no later pair";
}

TEST_F(CartellaTest, AFailedWriteOfAPairsCodeFileRemovesIt) {
  metti("A.BIN", coppia(10, {4}));
  metti("B.BIN", coppia(10, {4}));
  console.premi("cc");
  int stato = 0;
  {
    const LimiteFile limite(100);  // a code block is 360 bytes
    if (!limite.ok()) GTEST_SKIP() << "no file size limit here";
    stato = run({"uno", "due", "codice.txt"});
  }
  EXPECT_EQ(stato, 1);
  EXPECT_EQ(riga(s(), 9, 3), "Impossibile scrivere il file del codice 'A.ccc'.");
  EXPECT_EQ(riga(s(), 10, 3), "Motivo: file troppo grande.");
  EXPECT_FALSE(esiste("A.ccc")) << "a half-written code file is no use";
  EXPECT_FALSE(esiste("B.ccc")) << "no later pair";
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, CartellaCodiceRottoTest,
    ::testing::Values(
        CasoCodiceRotto{"CannotBeCreated", [](const ScratchDir& d) { return ::mkdir(d.file("A.ccc").c_str(), 0755) == 0; },
                        "Impossibile creare il file del codice 'A.ccc'.", "Motivo: \x8A una directory."},
        // A device never takes a code file, whatever it would do with it.
        CasoCodiceRotto{"LeadsToADevice",
                        [](const ScratchDir& d) {
                          return esiste("/dev/full") && ::symlink("/dev/full", d.file("A.ccc").c_str()) == 0;
                        },
                        "Impossibile creare il file del codice 'A.ccc'.", "Motivo: non \x8A un file ordinario."}),
    [](const auto& info) { return std::string(info.param.nome); });

// Faults of the fake file system at a chosen call.
// Pairs compared ahead by threads, while the run shows the current one: the
// run must be the one a single thread gives, screen for screen at every
// wait, code file for code file, key for key.

template <unsigned N>
std::optional<ErroreConfronto> con_lavoratori(Confronto& confronto) {
  confronto.imposta_lavoratori(N);
  return confronto.confronta();
}

std::string schermo_intero(const ScreenModel& m) {
  std::string t;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      t += static_cast<char>(m.at(r, c).glyph);
      t += static_cast<char>('0' + m.at(r, c).attribute);
    }
  }
  t += '@';
  t += std::to_string(m.cursor_row());
  t += ',';
  t += std::to_string(m.cursor_col());
  return t;
}

struct Corsa {
  int stato = 0;
  std::vector<std::string> viste;             // the screen at each wait for a key
  std::string schermo;                        // at the end
  std::map<std::string, std::string> codici;  // every file the run left in the current directory
  int attese = 0;
  std::size_t tasti_restanti = 0;
  bool operator==(const Corsa&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Corsa& c) {
  o << "status " << c.stato << ", " << c.viste.size() << " waits, " << c.codici.size() << " files:";
  for (const auto& [nome, dati] : c.codici) o << " " << nome << "(" << dati.size() << ")";
  return o;
}

class AvantiTest : public CartellaTest {
 protected:
  // Files of the current directory the test put there, as they were.
  std::map<std::string, std::string> prima_;

  void quaranta_coppie();
  // Until the threads have been at the last pair, and a little longer, so
  // that a file written now has a later time than it had.
  void aspetta_i_lavoratori() {
    for (int i = 0; i < 10000 && (file_system.chiamate(Chiamata::fstat, "uno/a39") == 0 ||
                                  file_system.chiamate(Chiamata::fstat, "due/a39") < 2);
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // A run of the forty pairs with 4 threads, every stop answered "c";
  // `cambia` is called at the third wait, once the threads are done.
  int corsa_con_un_cambio(const std::function<void()>& cambia) {
    FakeConsole c;
    c.premi("\r");
    c.premi(std::string(20, 'c'));
    bool fatto = false;
    c.all_attesa = [&](const ScreenModel&) {
      if (fatto || c.attese < 3) return;
      fatto = true;
      aspetta_i_lavoratori();
      cambia();
    };
    const int stato = esegui({"uno", "due"}, c, Opzioni{}, file_system, &con_lavoratori<4>);
    EXPECT_TRUE(fatto);
    return stato;
  }
  void preesistente(const std::string& nome, const std::string& dati) {
    scrivi(nome, dati);
    prima_[nome] = dati;
  }
  Corsa corsa(Motore motore, const std::string& tasti) {
    return corsa(motore, [&](FakeConsole& c) { c.premi(tasti); });
  }
  // A run from the files the test put there, with the console set up by `prepara`.
  Corsa corsa(Motore motore, const std::function<void(FakeConsole&)>& prepara) {
    namespace fs = std::filesystem;
    for (const auto& voce : fs::directory_iterator(p("."))) {
      if (voce.is_regular_file()) fs::remove(voce.path());
    }
    for (const auto& [nome, dati] : prima_) scrivi(nome, dati);
    FakeConsole c;
    prepara(c);
    Corsa r;
    c.all_attesa = [&](const ScreenModel& m) { r.viste.push_back(schermo_intero(m)); };
    r.stato = esegui({"uno", "due"}, c, Opzioni{}, file_system, motore);
    r.schermo = schermo_intero(c.schermo);
    r.attese = c.attese;
    r.tasti_restanti = c.tasti.size();
    for (const auto& voce : fs::directory_iterator(p("."))) {
      if (voce.is_regular_file()) r.codici[voce.path().filename().string()] = leggi(voce.path().filename().string());
    }
    return r;
  }
};

// Forty pairs of every kind the threads meet: equal ones of many sizes
// (none, one byte, several blocks past what they take), ones that differ
// and stop, a code file's name taken already, two entries with one code
// name, a code name that exists in the current directory.
void AvantiTest::quaranta_coppie() {
  for (int i = 0; i < 40; ++i) {
    std::string nome = i < 10 ? "a0" : "a";
    nome += std::to_string(i);
    std::size_t n = 1 + static_cast<std::size_t>(i) * 97;
    std::vector<std::int64_t> diff;
    if (i == 0) n = 0;
    if (i % 7 == 3) diff = {1, static_cast<std::int64_t>(n)};
    if (i % 11 == 5) n = 300 * 1024 + 7;
    if (i == 25) nome += ".x";
    metti(nome, coppia(n, diff));
    if (i == 25) metti("a25.y", coppia(33));
  }
  preesistente("a20.ccc", "qualcosa di vecchio");
}

TEST_F(AvantiTest, ThePairsComparedAheadGiveTheRunOfOneThread) {
  quaranta_coppie();
  std::string tasti(21, 'c');
  tasti[0] = '\r';
  const Corsa uno = corsa(&con_lavoratori<1>, tasti);
  ASSERT_EQ(uno.stato, 0);
  ASSERT_EQ(uno.codici.size(), 41u) << uno;
  EXPECT_EQ(uno.codici.count("a25.y.ccc"), 1u) << "two entries with one code name";
  EXPECT_EQ(uno.codici.at("a20.ccc").size(), kBlocco) << "the code file that was there is rewritten";
  for (const auto& [nome, motore] : {std::pair{"2", &con_lavoratori<2>}, std::pair{"3", &con_lavoratori<3>},
                                     std::pair{"8", &con_lavoratori<8>}}) {
    for (int volta = 0; volta < 3; ++volta) {
      const Corsa altra = corsa(motore, tasti);
      EXPECT_EQ(altra, uno) << nome << " threads, run " << volta << ": " << altra;
      if (altra != uno) {
        for (std::size_t i = 0; i < std::min(altra.viste.size(), uno.viste.size()); ++i)
          EXPECT_EQ(altra.viste[i], uno.viste[i]) << "wait " << i;
        EXPECT_EQ(altra.schermo, uno.schermo);
      }
    }
  }
}

TEST_F(AvantiTest, EscAndEAtAStopLeaveTheCodeFilesOfOneThread) {
  quaranta_coppie();
  // "e" at the third stop ends that pair; Esc typed at a stop's question
  // goes through its own path, and the run's end with no answer too; "q"
  // takes every difference after it without a stop.
  for (const std::string tasti : {"\rcce", "\rc\x1b", "\rccc", "\rcq"}) {
    const Corsa uno = corsa(&con_lavoratori<1>, tasti);
    for (int volta = 0; volta < 3; ++volta) {
      const Corsa altra = corsa(&con_lavoratori<4>, tasti);
      EXPECT_EQ(altra, uno) << "keys " << testing::PrintToString(tasti) << ": " << altra << " against " << uno;
    }
  }
}

TEST_F(AvantiTest, EscTypedDuringTheComparisonEndsItWhereOneThreadEndsIt) {
  // Esc read at the n-th look at the keys: in a pair found equal ahead or
  // not, the later pairs are set up and given their (empty) code files as
  // one thread gives them.
  quaranta_coppie();
  for (const int falsi : {0, 2, 5, 9, 14, 30}) {
    SCOPED_TRACE(falsi);
    const auto prepara = [falsi](FakeConsole& c) {
      c.premi("\r");
      c.premi(std::string(20, 'c'));
      c.digitati = {kEsc};
      c.kbhit_falsi = falsi;
    };
    const Corsa uno = corsa(&con_lavoratori<1>, prepara);
    for (int volta = 0; volta < 2; ++volta) {
      const Corsa altra = corsa(&con_lavoratori<4>, prepara);
      EXPECT_EQ(altra, uno) << altra << " against " << uno;
    }
  }
}

TEST_F(AvantiTest, AFileChangedWhileTheRunStoodAtAStopIsComparedAsItIsNow) {
  // The threads compare a10..a39 while the run waits at a03's first stop;
  // a30's second file then changes, keeping its size, and a32's first.
  quaranta_coppie();
  EXPECT_EQ(corsa_con_un_cambio([this] {
              std::string due = leggi("due/a30");
              due[5] = static_cast<char>(~due[5]);
              scrivi("due/a30", due);
              std::string uno = leggi("uno/a32");
              uno[7] = static_cast<char>(~uno[7]);
              scrivi("uno/a32", uno);
            }),
            0);
  const Coppia a30 = coppia(1 + 30 * 97);
  expect_codice("a30.ccc", {Slot{6, static_cast<unsigned char>(a30.uno[5])}});
  const Coppia a32 = coppia(1 + 32 * 97);
  expect_codice("a32.ccc", {Slot{8, static_cast<unsigned char>(~a32.uno[7])}});
  // A pair nobody touched meanwhile was the threads' alone, and its code
  // file the one they made.
  EXPECT_EQ(file_system.chiamate(Chiamata::open, "uno/a34"), 1);
  EXPECT_EQ(file_system.chiamate(Chiamata::linkat, "a34.ccc"), 1);
  expect_codice("a34.ccc", {});
}

TEST_F(AvantiTest, ACodeNameTakenWhileTheRunStoodAtAStopIsTakenTheUsualWay) {
  quaranta_coppie();
  EXPECT_EQ(corsa_con_un_cambio([this] { scrivi("a33.ccc", std::string(5000, 'x')); }), 0);
  expect_codice("a33.ccc", {});
  expect_codice("a32.ccc", {});
}

TEST_F(AvantiTest, ARunEndedEarlyLeavesNoCodeFileOfAPairNotReached) {
  quaranta_coppie();
  // Input ends at a10's stop: the pairs after it were compared ahead, and
  // none of their code files may be there, nor any unnamed file left over.
  const Corsa r = corsa(&con_lavoratori<4>, "\rc");
  EXPECT_EQ(r.stato, 1);
  for (const auto& [nome, dati] : r.codici) {
    if (prima_.count(nome) == 0) {
      EXPECT_LT(nome, "a10") << nome;
    }
  }
  EXPECT_FALSE(r.codici.count("a10.ccc"));
}

using CartellaGuastoTest = CartellaTest;

TEST_F(CartellaGuastoTest, AReadFaultInALaterPairKeepsTheEarlierCodeFilesAndRemovesItsOwn) {
  const Coppia a = coppia(10, {3});
  metti("A.BIN", a);
  metti("B.BIN", coppia(10, {5}));
  metti("C.BIN", coppia(10));
  file_system.fallisci(Chiamata::read, "due/B.BIN", 1, EIO);
  console.premi("cc");

  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
  EXPECT_EQ(riga(s(), 9, 3), "Errore nella lettura del secondo file 'due/B.BIN'.");
  EXPECT_EQ(riga(s(), 10, 3), "Motivo: errore di ingresso/uscita.");
  expect_codice("A.ccc", a.record);
  EXPECT_FALSE(esiste("B.ccc")) << "a code file of a pair cut short is no use";
  EXPECT_FALSE(esiste("C.ccc")) << "no later pair";
}

// A pair's code file name is touched only at the pair's wrap-up: an early
// end during the pair leaves a file of that name exactly as it was, and no
// file where there was none; while the pair is compared the old file stands.
TEST_F(CartellaGuastoTest, AnEarlyEndDuringAPairLeavesItsCodeFileNameAsItWas) {
  enum class Fine { senza_risposta, lettura, cambiato };
  struct Caso {
    const char* nome;
    Fine fine;
    std::string riga9;
  };
  const Caso casi[] = {
      {"no answer at its stop", Fine::senza_risposta, "Non ho potuto leggere la risposta: l'ingresso \x8A finito."},
      {"a read fault", Fine::lettura, "Errore nella lettura del primo file 'uno/B.BIN'."},
      {"a file changed at its stop", Fine::cambiato,
       "Il secondo file 'due/B.BIN' \x8A cambiato durante il confronto."},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    console = FakeConsole{};
    const Coppia a = coppia(3000, {3});
    metti("A.BIN", a);
    metti("B.BIN", coppia(3000, {5, 2000}));
    metti("C.BIN", coppia(3000));
    metti("D.BIN", coppia(3000, {7}));
    scrivi("B.ccc", "il codice di ieri");
    scrivi("C.ccc", "");
    console.tasti = {'c', 'c', 'c'};
    if (caso.fine == Fine::senza_risposta) console.tasti = {'c'};
    if (caso.fine == Fine::lettura)
      file_system.fallisci(Chiamata::read, "uno/B.BIN", file_system.chiamate(Chiamata::read, "uno/B.BIN") + 1, EIO);
    std::vector<std::string> a_ogni_attesa;
    console.all_attesa = [&](const ScreenModel&) {
      a_ogni_attesa.push_back(leggi("B.ccc"));
      if (caso.fine == Fine::cambiato && console.attese == 2) scrivi("due/B.BIN", std::string(3000, 'z'));
    };
    EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
    EXPECT_EQ(riga(s(), 9, 3), caso.riga9);
    expect_codice("A.ccc", a.record);
    EXPECT_EQ(leggi("B.ccc"), "il codice di ieri");
    EXPECT_EQ(leggi("C.ccc"), "") << "a later pair's file not reached";
    EXPECT_FALSE(esiste("D.ccc"));
    for (const std::string& b : a_ogni_attesa) EXPECT_EQ(b, "il codice di ieri") << "touched before the wrap-up";
    const std::set<std::string> attesi = {"A.ccc", "B.ccc", "C.ccc", "uno", "due"};
    EXPECT_EQ(nella_corrente(), attesi) << "nothing else left, no temporary file";
    for (const char* n : {"A.ccc", "B.ccc", "C.ccc"}) file_system.unlink(n);
  }
}

// Every code file reaches its name whole or not at all, small ones too: at
// every call the run makes, a code file's name holds nothing or the whole
// code, whether it was free or held an older file.
TEST_F(CartellaGuastoTest, ACodeFileNameHoldsTheWholeCodeOrWhatItHeldBeforeAtEveryCall) {
  const Coppia a = coppia(500, {3, 400});
  const Coppia b = coppia(500);
  metti("A.BIN", a);
  metti("B.BIN", b);
  scrivi("B.ccc", "il codice di ieri");
  console.tasti = {'c', 'c'};
  const std::string intero_a = blocco_di(a.record);
  const std::string intero_b = blocco_di({});
  int viste_a = 0;
  int viste_b = 0;
  file_system.prima = [&](Chiamata, const std::string&, int) {
    const std::string da = test::esiste(p("A.ccc")) ? test::leggi(p("A.ccc")) : "";
    const std::string db = test::esiste(p("B.ccc")) ? test::leggi(p("B.ccc")) : "";
    if (!da.empty()) {
      EXPECT_EQ(da, intero_a);
      ++viste_a;
    }
    if (db != "il codice di ieri") {
      EXPECT_EQ(db, intero_b);
      ++viste_b;
    }
  };
  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 0);
  file_system.prima = nullptr;
  EXPECT_GT(viste_a, 0) << "A.ccc was there while B was compared";
  EXPECT_EQ(viste_b, 0) << "B.ccc replaced by the last call";
  expect_codice("A.ccc", a.record);
  expect_codice("B.ccc", {});
}

TEST_F(CartellaGuastoTest, AFirstDirectoryThatCannotBeListedSaysWhyInsteadOfCallingItEmpty) {
  metti("A.BIN", coppia(10, {3}));
  // The search and the look at why it found nothing.
  file_system.fallisci(Chiamata::list, "uno", 1, EACCES);
  file_system.fallisci(Chiamata::list, "uno", 2, EACCES);
  EXPECT_EQ(run({"uno", "due", "codice.txt"}), 1);
  EXPECT_EQ(riga(s(), 1, 3), "Impossibile leggere la prima directory 'uno'.");
  EXPECT_EQ(riga(s(), 2, 3), "Motivo: permesso negato.");
  EXPECT_FALSE(esiste("A.ccc"));
}

}  // namespace
}  // namespace pelvaro::test
