// The end of a run: the code file byte for byte, the final report, the
// on-screen listing, a code file that cannot be written, and the inputs
// failing or changing once the comparison has begun. The files live in a
// scratch directory of the fake file system; the current one never changes.

#include "pelvaro/fine.h"

#include <gtest/gtest.h>
#include <iterator>
#include <fstream>

#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>

#include "pelvaro/confronto.h"
#include "pelvaro/pelvaro.h"
#include "support/fake_console.h"
#include "support/fake_file_system.h"
#include "support/limite_file.h"
#include "support/formato_codice.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

class FineTest : public ::testing::Test, public FileFinti {
 protected:
  // n bytes; the first file holds valore(p) at each differing position p.
  void coppia(std::int64_t n, const std::vector<std::int64_t>& diff) {
    std::string a(static_cast<std::size_t>(n), 'x');
    std::string b = a;
    for (auto p : diff) {
      a[static_cast<std::size_t>(p - 1)] = static_cast<char>(p % 256);
      b[static_cast<std::size_t>(p - 1)] = static_cast<char>((p + 1) % 256);
    }
    scrivi("a.bin", a);
    scrivi("b.bin", b);
  }
  const ScreenModel& s() { return console.schermo; }
  // The run on the fake file system, in its scratch directory.
  int esegui(const std::vector<std::string>& args, Console& c, const Opzioni& opzioni, Motore motore = confronta) {
    return pelvaro::esegui(args, c, opzioni, file_system, motore);
  }
  int esegui(const std::vector<std::string>& args, Console& c, Motore motore = confronta) {
    return esegui(args, c, Opzioni{}, motore);
  }

  FakeConsole console;
};

TEST_F(FineTest, SaveModeCodeFilesByteForByte) {
  for (int n : {0, 1, 2, 30, 31, 61}) {
    std::vector<std::int64_t> diff;
    for (int i = 0; i < n; ++i) diff.push_back(100 + i * 37);
    coppia(5000, diff);
    console = FakeConsole{};
    console.tasti = {'q'};
    ASSERT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console), 0) << n;
    std::vector<Slot> record;
    for (const std::int64_t p : diff) record.push_back({p, static_cast<int>(p % 256)});
    EXPECT_EQ(leggi("codice.txt"), file_codice_di(record)) << n << " differences";
    EXPECT_EQ(leggi("codice.txt").size(), 360u * (static_cast<unsigned>(n) / 30 + 1) + 1) << n;
  }
}

// Two files of n bytes 'x'; the first holds the value given at each
// 1-based position.
std::pair<std::string, std::string> file_con(std::size_t n, const std::vector<std::pair<std::size_t, int>>& diff) {
  std::pair<std::string, std::string> f(std::string(n, 'x'), std::string(n, 'x'));
  for (const auto& [p, valore] : diff) f.first[p - 1] = static_cast<char>(valore);
  return f;
}

struct Testo {
  int riga, colonna;
  std::string testo;  // from that column, trailing blanks left out
};
struct Attributo {
  int riga, da, a, attributo;
};

struct CasoRapporto {
  const char* nome;
  std::pair<std::string, std::string> file;
  std::vector<std::string> args;
  std::deque<int> tasti;
  std::vector<Testo> righe;
  std::vector<Attributo> attributi;
  std::optional<std::pair<int, int>> cursore;
  std::optional<std::string> codice;  // what codice.txt holds
  std::vector<std::string> assenti;   // names that must not exist
};
void PrintTo(const CasoRapporto& caso, std::ostream* os) { *os << caso.nome; }

class FineRapportoTest : public FineTest, public ::testing::WithParamInterface<CasoRapporto> {};

TEST_P(FineRapportoTest, TheFinalReport) {
  const CasoRapporto& caso = GetParam();
  scrivi("a.bin", caso.file.first);
  scrivi("b.bin", caso.file.second);
  console.tasti = caso.tasti;
  EXPECT_EQ(esegui(caso.args, console), 0);
  for (const Testo& t : caso.righe) EXPECT_EQ(riga(s(), t.riga, t.colonna), t.testo) << "row " << t.riga;
  for (const Attributo& a : caso.attributi)
    for (int c = a.da; c <= a.a; ++c) EXPECT_EQ(s().at(a.riga, c).attribute, a.attributo) << a.riga << "," << c;
  if (caso.cursore) {
    EXPECT_EQ(s().cursor_row(), caso.cursore->first);
    EXPECT_EQ(s().cursor_col(), caso.cursore->second);
  }
  if (caso.codice) {
    EXPECT_EQ(leggi("codice.txt"), *caso.codice);
  }
  for (const std::string& nome : caso.assenti) EXPECT_FALSE(esiste(nome)) << nome;
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, FineRapportoTest,
    ::testing::Values(
        CasoRapporto{"EqualFilesGiveFilesEqualAndOneBlockOfFillers",
                     file_con(10000, {}),
                     {"a.bin", "b.bin", "codice.txt"},
                     {},
                     {{9, 0, "   File uguali!"}, {11, 0, ""}, {12, 0, ""}},
                     {{9, 3, 14, 3}},
                     std::pair{10, 0},
                     std::string(360, '\xFF') + '\xFE',
                     {}},
        // No percentage for an empty pair.
        CasoRapporto{"EmptyFilesAreEqual",
                     file_con(0, {}),
                     {"a.bin", "b.bin", "codice.txt"},
                     {},
                     {{9, 0, "   File uguali!"}, {6, 0, ""}},
                     {},
                     std::nullopt,
                     file_codice_di({}),
                     {}},
        // The estimate line is blanked; the name stands from column 28.
        CasoRapporto{"SaveModeReportNamesTheCodeFileFromColumnTwentyEight",
                     file_con(10000, {{1234, 65}}),
                     {"a.bin", "b.bin", "CODICE.TXT"},
                     {'c'},
                     {{7, 0, ""},
                      {9, 0, "   I file sono diversi! Differenze:1"},
                      {11, 0, "   Codice salvato nel file: CODICE.TXT"}},
                     {{9, 3, 35, 4}, {11, 28, 28, 7}, {11, 3, 3, 3}},
                     std::pair{13, 0},
                     std::nullopt,
                     {}},
        CasoRapporto{"PrintModeListsTheCodeFromRowTwelveColumnFour",
                     file_con(100000, {{1000, 65}, {70000, 255}}),
                     {"a.bin", "b.bin"},
                     {kEnter, 'c', 'c'},
                     {{11, 0, "   Codice di correzione:"}, {12, 0, "    g8-65-id2-255"}},
                     {},
                     std::nullopt,
                     std::nullopt,
                     {"a.ccc"}},
        CasoRapporto{"DifferenceAtPositionOneWithValueZero",
                     file_con(50, {{1, 0}}),
                     {"a.bin", "b.bin", "x", "y"},
                     {'c'},
                     {{9, 35, "1"}, {12, 0, "    1-0"}},
                     {},
                     std::nullopt,
                     std::nullopt,
                     {}}),
    [](const auto& info) { return std::string(info.param.nome); });

// A code file named in UTF-8 is shown as its characters, one cell each,
// and the line feed after it starts from the cell after its last.
// A file that says it is empty and gives bytes (most of /proc) is compared
// as what it gave, not taken for an empty file equal to any other.
TEST_F(FineTest, AFileThatSaysItIsEmptyIsComparedAsWhatItGives) {
  struct stat st {};
  if (::stat("/proc/version", &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc here";
  std::ifstream in("/proc/version", std::ios::binary);
  const std::string dati((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(dati.size(), 1u);
  std::string altro = dati;
  altro[0] = static_cast<char>(altro[0] ^ 0x20);
  scrivi("altro.bin", altro);
  console.tasti = {'q'};
  ASSERT_EQ(esegui({"/proc/version", "altro.bin", "codice.txt"}, console), 0);
  EXPECT_EQ(riga(s(), 9, 3), "I file sono diversi! Differenze:1");
  EXPECT_EQ(leggi("codice.txt"), file_codice_di({{1, static_cast<std::uint8_t>(dati[0])}}));
}

TEST_F(FineTest, TheCodeFileNameIsShownAsTyped) {
  coppia(1000, {10});
  console.tasti = {'c'};
  const std::string nome = "c\xC3\xB2" "dice \xC5\x82\x1b.txt";  // "còdice ł", then an Esc byte
  EXPECT_EQ(esegui({"a.bin", "b.bin", nome}, console), 0);
  EXPECT_EQ(riga(s(), 11, 3), "Codice salvato nel file: c\x95" "dice ?\x1b.txt");
  EXPECT_EQ(s().at(11, 29).glyph, 0x95);  // ò is in the PC set
  EXPECT_EQ(s().at(11, 29).code_point, 0u);
  EXPECT_EQ(s().at(11, 35).code_point, 0x142u);  // ł is not
  EXPECT_EQ(s().at(11, 36).glyph, 0x1B);
  EXPECT_EQ(s().cursor_row(), 13);
  EXPECT_TRUE(esiste(nome));
}

// Differences met, then a comparison cut short (Esc, "e") or stopped by the
// listing's 30 records: row 10 says how much the code covers. A whole
// comparison leaves row 10 empty.
TEST_F(FineTest, ACutShortComparisonSaysHowMuchTheCodeCovers) {
  std::vector<std::int64_t> trentacinque;
  for (int i = 1; i <= 35; ++i) trentacinque.push_back(i * 10);
  std::vector<std::int64_t> trenta_fino_in_fondo;
  for (int i = 1; i <= 30; ++i) trenta_fino_in_fondo.push_back(1000 - 30 + i);
  const std::string copre20 = "Confronto interrotto: il codice copre solo i primi 20 byte.";
  const std::string pieno = "Elenco pieno alla differenza 30: il resto dei file non \x8A stato confrontato.";
  struct Caso {
    const char* nome;
    std::vector<std::int64_t> diff;  // in 1,000 bytes
    bool salva;
    std::deque<int> tasti;
    std::map<int, std::vector<int>> alla_attesa;
    std::string riga9;
    std::string riga10;
  };
  const std::string due = "I file sono diversi! Differenze:2";
  const Caso casi[] = {
      {"save mode, e at the second stop", {10, 20, 30}, true, {'c', 'e'}, {}, due, copre20},
      {"print mode, e at the second stop", {10, 20, 30}, false, {'c', 'e'}, {}, due, copre20},
      {"save mode, Esc read by the pass of the second stop", {10, 20, 30}, true, {'c'}, {{2, {'c', kEsc}}}, due,
       copre20},
      {"save mode, Esc at the first pass after q", {1, 20}, true, {}, {{1, {'q', kEsc}}},
       "I file sono diversi! Differenze:1", "Confronto interrotto: il codice copre solo il primo byte."},
      {"print mode, 35 differences", trentacinque, false, {'q'}, {}, "I file sono diversi! Differenze:30", pieno},
      {"print mode, the 30th difference in the last byte", trenta_fino_in_fondo, false, {'q'}, {},
       "I file sono diversi! Differenze:30", ""},
      {"save mode, whole", {10, 20, 30}, true, {'c', 'c', 'c'}, {}, "I file sono diversi! Differenze:3", ""},
      {"save mode, e at the last byte", {10, 1000}, true, {'c', 'e'}, {}, due, ""},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    console = FakeConsole{};
    coppia(1000, caso.diff);
    console.tasti = caso.tasti;
    console.alla_attesa = caso.alla_attesa;
    const std::vector<std::string> args = caso.salva ? std::vector<std::string>{"a.bin", "b.bin", "codice.txt"}
                                                     : std::vector<std::string>{"a.bin", "b.bin", "x", "y"};
    Opzioni esito;
    esito.esito = true;
    EXPECT_EQ(esegui(args, console, esito), 1) << "differences met are a sure answer";
    EXPECT_EQ(riga(s(), 9, 3), caso.riga9);
    EXPECT_EQ(riga(s(), 10, 3), caso.riga10);
    for (int c = 3; c < 3 + static_cast<int>(caso.riga10.size()); ++c) EXPECT_EQ(s().at(10, c).attribute, 3) << c;
    EXPECT_EQ(riga(s(), 11, 3), caso.salva ? "Codice salvato nel file: codice.txt" : "Codice di correzione:");
  }
}

// 64-bit estimates reach column 68; the end of the run leaves none of it.
TEST_F(FineTest, TheLongestEstimateIsBlankedAtTheEnd) {
  // The sample at 4,000,000 leaves one whole interval to go; the stop after
  // it shows that sample's estimate.
  coppia(8'000'000, {6'000'000});
  console.scatto = 1e16;  // so slow that the estimate is the longest shown
  std::string alla_fermata;
  console.all_attesa = [&](const ScreenModel& m) { alla_fermata = riga(m, 7); };
  console.tasti = {'c'};
  EXPECT_EQ(esegui({"a.bin", "b.bin", "x", "y"}, console), 0);
  EXPECT_EQ(alla_fermata, "   Penso che manchino circa 16666666666666 minuti e 40 secondi...");
  EXPECT_EQ(riga(s(), 7), "");
  EXPECT_EQ(riga(s(), 9), "   I file sono diversi! Differenze:1");
}

// --esito: 0 equal, 1 different, 2 for every run that did not compare
// everything; without it 0 after the final report and 1 for an early end.
TEST_F(FineTest, TheExitStatusWithAndWithoutEsito) {
  struct Caso {
    const char* nome;
    std::vector<std::int64_t> diff;
    std::vector<std::string> args;
    std::deque<int> tasti;
    std::deque<int> digitati;
    int senza;
    int con;
  };
  const Caso casi[] = {
      {"Equal", {}, {"a.bin", "b.bin", "codice.txt"}, {}, {}, 0, 0},
      {"Different", {10, 20}, {"a.bin", "b.bin", "codice.txt"}, {'c', 'c'}, {}, 0, 1},
      {"EndedWithE", {10, 20}, {"a.bin", "b.bin", "codice.txt"}, {'e'}, {}, 0, 1},
      {"EscAfterADifference", {1, 2000}, {"a.bin", "b.bin", "x", "y"}, {'c'}, {kEsc}, 0, 1},
      {"EscBeforeAnyDifference", {2000}, {"a.bin", "b.bin", "x", "y"}, {}, {kEsc}, 0, 2},
      {"NoAnswerAtAStop", {10}, {"a.bin", "b.bin", "codice.txt"}, {}, {}, 1, 2},
      {"MissingSecondFile", {}, {"a.bin", "manca.bin", "codice.txt"}, {}, {}, 1, 2},
      {"TooFewNames", {}, {"a.bin"}, {}, {}, 1, 2},
      {"EscAtThePrintModeQuestion", {}, {"a.bin", "b.bin"}, {kEsc}, {}, 1, 2},
  };
  for (const Caso& caso : casi) {
    for (const bool esito : {false, true}) {
      SCOPED_TRACE(std::string(caso.nome) + (esito ? " --esito" : ""));
      console = FakeConsole{};
      coppia(2000, caso.diff);
      console.tasti = caso.tasti;
      console.digitati = caso.digitati;
      console.scatto = 0.02;
      Opzioni opzioni;
      opzioni.esito = esito;
      EXPECT_EQ(esegui(caso.args, console, opzioni), esito ? caso.con : caso.senza);
    }
  }
}

TEST_F(FineTest, EndedWithEKeepsThePromptAndCountsTheDifference) {
  coppia(1000, {10, 20});
  console.tasti = {'e'};
  EXPECT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console), 0);
  EXPECT_EQ(riga(s(), 8, 3), "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?");
  EXPECT_EQ(riga(s(), 9), "   I file sono diversi! Differenze:1");
  EXPECT_EQ(leggi("codice.txt"), slot_record(10, 10) + std::string(29 * 12, '\xFF') + '\xFE');
}

TEST_F(FineTest, ADeviceAsCodeFileIsRefusedBeforeTheComparison) {
  coppia(1000, {10});
  console.tasti = {'c'};
  EXPECT_EQ(esegui({"a.bin", "b.bin", "/dev/full"}, console), 1);
  EXPECT_EQ(riga(s(), 1), "   Impossibile creare il file del codice '/dev/full'.");
  EXPECT_EQ(riga(s(), 2), "   Motivo: non \x8A un file ordinario.");
  EXPECT_EQ(console.attese, 0) << "no comparison";
  EXPECT_TRUE(esiste("/dev/full"));
}

TEST_F(FineTest, ACodeFileWhoseWriteFailsStaysEmpty) {
  coppia(1000, {10});
  console.tasti = {'c'};
  int stato = 0;
  {
    const LimiteFile limite(100);  // the 361 bytes of the code file do not fit
    if (!limite.ok()) GTEST_SKIP() << "no file size limit here";
    stato = esegui({"a.bin", "b.bin", "codice.txt"}, console);
  }
  EXPECT_EQ(stato, 1);
  EXPECT_EQ(riga(s(), 11), "   Impossibile scrivere il file del codice 'codice.txt'.");
  EXPECT_EQ(riga(s(), 12), "   Motivo: file troppo grande.");
  // As the start-up left it: a half-written code file is no use.
  EXPECT_EQ(leggi("codice.txt"), "");
  EXPECT_EQ(nomi_nascosti(dir.path()), std::vector<std::string>{}) << "the temporary file is gone";
  EXPECT_EQ(leggi("a.bin").size(), 1000u);
  EXPECT_EQ(leggi("b.bin").size(), 1000u);
}

// Faults of the inputs once the comparison has begun, through a file system
// that fails or changes a file at a chosen call.
struct CasoGuasto {
  const char* nome;
  std::function<void(FakeFileSystem&)> prepara;
  std::string riga9;
  std::string riga10;
};
void PrintTo(const CasoGuasto& caso, std::ostream* os) { *os << caso.nome; }

class FineGuastoTest : public FineTest, public ::testing::WithParamInterface<CasoGuasto> {};

TEST_P(FineGuastoTest, AnInputFaultMidwayEndsTheRunAndDiscardsTheCodeFile) {
  // Three blocks and a bit; the first stop is in the first block.
  const std::string uno(3 * kByteLettura + 5, 'x');
  std::string due = uno;
  due[9] = 'y';
  scrivi("a.bin", uno);
  scrivi("b.bin", due);
  GetParam().prepara(file_system);
  console.tasti = {'c'};

  EXPECT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console), 1);
  EXPECT_EQ(riga(s(), 9, 3), GetParam().riga9);
  EXPECT_EQ(riga(s(), 10, 3), GetParam().riga10);
  EXPECT_EQ(s().cursor_row(), 11);
  // As the start-up left it: a code file of a run cut short is no use.
  EXPECT_EQ(leggi("codice.txt"), "");
  EXPECT_EQ(nomi_nascosti(dir.path()), std::vector<std::string>{}) << "the temporary file is gone";
}

const std::string kMotivoIO = "Motivo: errore di ingresso/uscita.";

INSTANTIATE_TEST_SUITE_P(
    Tabella, FineGuastoTest,
    ::testing::Values(
        CasoGuasto{"FirstFailsInTheSecondBlock", [](FakeFileSystem& f) { f.fallisci(Chiamata::read, "a.bin", 2, EIO); },
                   "Errore nella lettura del primo file 'a.bin'.", kMotivoIO},
        CasoGuasto{"SecondFailsAtItsFirstRead", [](FakeFileSystem& f) { f.fallisci(Chiamata::read, "b.bin", 1, EIO); },
                   "Errore nella lettura del secondo file 'b.bin'.", kMotivoIO},
        CasoGuasto{"SecondFailsInTheLastBlock", [](FakeFileSystem& f) { f.fallisci(Chiamata::read, "b.bin", 4, EIO); },
                   "Errore nella lettura del secondo file 'b.bin'.", kMotivoIO},
        // Interrupted reads are taken again, not taken for a fault; the
        // fault after them still counts.
        CasoGuasto{"InterruptedThenFailing",
                   [](FakeFileSystem& f) {
                     f.fallisci(Chiamata::read, "a.bin", 2, EINTR);
                     f.fallisci(Chiamata::read, "a.bin", 3, EINTR);
                     f.fallisci(Chiamata::read, "a.bin", 5, ENOMEM);
                   },
                   "Errore nella lettura del primo file 'a.bin'.",
                   "Motivo: memoria insufficiente."},
        // Shrunk between the size check and the reads.
        CasoGuasto{"FirstShrinksAfterTheSizeCheck",
                   [](FakeFileSystem& f) {
                     f.prima = [&f](Chiamata c, const std::string& nome, int volta) {
                       if (c == Chiamata::read && nome == "a.bin" && volta == 1) {
                         ASSERT_EQ(::truncate(f.percorso("a.bin").c_str(), 100), 0);
                       }
                     };
                   },
                   "Il primo file 'a.bin' \x8A cambiato durante il confronto.",
                   "Il confronto non vale e il codice non \x8A stato salvato."},
        // Grown by a block between two reads.
        CasoGuasto{"SecondGrowsMidway",
                   [](FakeFileSystem& f) {
                     f.prima = [&f](Chiamata c, const std::string& nome, int volta) {
                       if (c == Chiamata::read && nome == "b.bin" && volta == 2) {
                         ASSERT_EQ(::truncate(f.percorso("b.bin").c_str(), 4 * kByteLettura), 0);
                       }
                     };
                   },
                   "Il secondo file 'b.bin' \x8A cambiato durante il confronto.",
                   "Il confronto non vale e il codice non \x8A stato salvato."},
        // Memory that cannot be had midway, as a buffer's allocation fails.
        CasoGuasto{"MemoryRunsOutMidway",
                   [](FakeFileSystem& f) {
                     f.prima = [](Chiamata c, const std::string& nome, int volta) {
                       if (c == Chiamata::read && nome == "a.bin" && volta == 2) throw std::bad_alloc();
                     };
                   },
                   "Memoria insufficiente per il confronto.",
                   "Il confronto non \x8A finito e il codice non \x8A stato salvato."}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(FineTest, RandomPairsDecodeToTheirDifferences) {
  std::mt19937_64 rng(7);
  for (int giro = 0; giro < 25; ++giro) {
    const std::size_t n = 1 + rng() % 300000;
    std::string a(n, '\0');
    for (auto& ch : a) ch = static_cast<char>(rng());
    std::string b = a;
    std::set<std::size_t> diff;
    const std::size_t quante = rng() % 120;
    for (std::size_t k = 0; k < quante; ++k) diff.insert(rng() % n);
    for (auto p : diff) b[p] = static_cast<char>(b[p] ^ (1 + rng() % 255));
    scrivi("a.bin", a);
    scrivi("b.bin", b);
    console = FakeConsole{};
    console.tasti = {'q'};
    ASSERT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console), 0);

    // Decode: blocks of 30 slots, record slots then fillers, then the end byte.
    const std::string codice = leggi("codice.txt");
    ASSERT_EQ(codice.size() % 360, 1u);
    ASSERT_EQ(codice.back(), '\xFE');
    std::vector<std::pair<std::size_t, unsigned char>> trovate;
    for (const Slot& slot : leggi_slot_di(std::string_view(codice).substr(0, codice.size() - 1))) {
      if (slot == Slot::riempitivo()) continue;
      ASSERT_NE(slot, Slot::malformato());
      ASSERT_GT(slot.posizione, 0);
      trovate.emplace_back(static_cast<std::size_t>(slot.posizione), static_cast<unsigned char>(slot.valore));
    }
    ASSERT_EQ(trovate.size(), diff.size()) << "round " << giro;
    std::size_t i = 0;
    for (auto p : diff) {
      EXPECT_EQ(trovate[i].first, p + 1);
      EXPECT_EQ(trovate[i].second, static_cast<unsigned char>(a[p]));
      ++i;
    }
  }
}

}  // namespace
}  // namespace pelvaro::test
