// The start-up: argument count, the print-mode question, names and sizes,
// and every early end with its message, its place and its exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "pelvaro/pelvaro.h"
#include "pelvaro/esecuzione.h"
#include "support/fake_console.h"
#include "support/fake_file_system.h"
#include "support/fifo_piena.h"
#include "support/formato_codice.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

// The run works in a scratch directory of the fake file system; the
// process's own current directory never changes.
class AvvioTest : public ::testing::Test, public FileFinti {
 protected:
  // Default options leave the stops on, so a run that meets a difference needs a key queued in
  // console. They also leave esito off: a finished comparison then returns 0 even when bytes
  // differ, and 1 stands for an early end such as a bad name, unequal sizes or Esc at the
  // question.
  int run(std::vector<std::string> args) { return esegui(args, console, Opzioni{}, file_system); }
  const ScreenModel& s() { return console.schermo; }
  void expect_cursor(int r, int c) {
    EXPECT_EQ(s().cursor_row(), r);
    EXPECT_EQ(s().cursor_col(), c);
  }
  // Columns da to a, both ends included, on row r. Each cell is checked by itself, so the output
  // names the column where the colour goes wrong.
  void expect_attr(int r, int da, int a, int attr) {
    for (int c = da; c <= a; ++c) EXPECT_EQ(s().at(r, c).attribute, attr) << r << "," << c;
  }

  // The screen, the queued keys and the count of waits all live here. A test that runs twice
  // assigns a new FakeConsole in between, or the second run would start from what the first left.
  FakeConsole console;
};

// The two lines are written in the screen's own one-byte characters, so their size is also their
// width in cells. An empty riga2 means a message of one line, which moves the expected cursor up
// from row 3 to row 2.
struct CasoErrore {
  const char* nome;
  std::vector<std::string> args;
  std::string riga1;
  std::string riga2;
};

// Printed by name: the raw bytes of a case would show its padding.
void PrintTo(const CasoErrore& caso, std::ostream* os) { *os << caso.nome; }


class AvvioErroreTest : public AvvioTest, public ::testing::WithParamInterface<CasoErrore> {};

TEST_P(AvvioErroreTest, EndsWithItsMessageAtRowOneColumnThreeInCyan) {
  // Both inputs hold ten bytes, so the size report cannot take the place of the message a case
  // waits for.
  scrivi("a.bin", std::string(10, 'a'));
  scrivi("b.bin", std::string(10, 'b'));
  ::mkdir(p("cartella").c_str(), 0755);
  const auto& caso = GetParam();
  EXPECT_EQ(run(caso.args), 1);
  EXPECT_EQ(riga(s(), 0), "");
  EXPECT_EQ(riga(s(), 1, 3), caso.riga1);
  // The check above reads from column 3 on and would miss stray text to its left; these are
  // columns 0 to 2, hence three blanks.
  EXPECT_EQ(testo(s(), 1, 0, 2), "   ");
  // The last column is 3 + size - 1. "Non mi hai detto tutto..." has 25 characters and fills
  // columns 3 to 27. The final 3 is the attribute, not a column.
  expect_attr(1, 3, 2 + static_cast<int>(caso.riga1.size()), 3);
  EXPECT_EQ(riga(s(), 2, 3), caso.riga2);
  // One line feed after the message: the shell goes on below it.
  expect_cursor(caso.riga2.empty() ? 2 : 3, 0);
  for (int r = 3; r < kRows; ++r) EXPECT_EQ(riga(s(), r), "") << r;
  EXPECT_FALSE(esiste("codice.txt")) << "no code file after a failed start";
  // The same lines for standard error, where no one sees the screen; the
  // texts here off ASCII are "può" and "è".
  std::vector<std::string> attese;
  // Each line is taken by value, so the replacements leave the case itself unchanged. Only the
  // first of each accented character is replaced, which is enough as no line of the table has the
  // same one twice.
  for (std::string r : {caso.riga1, caso.riga2}) {
    if (const auto o = r.find('\x95'); o != std::string::npos) r.replace(o, 1, "\xC3\xB2");
    if (const auto o = r.find('\x8A'); o != std::string::npos) r.replace(o, 1, "\xC3\xA8");
    // A message of one line must give a single entry: an empty second line is not expected on
    // standard error.
    if (!r.empty()) attese.push_back(r);
  }
  EXPECT_EQ(console.righe_fine, attese);
}

// The nome of a case becomes the last part of its test's name, so it must be unique in the table
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tabella, AvvioErroreTest,
    ::testing::Values(
        CasoErrore{"NoArgument", {}, "Non mi hai detto tutto...", ""},
        CasoErrore{"OneArgument", {"a.bin"}, "Non mi hai detto tutto...", ""},
        CasoErrore{"FirstMissing", {"manca.bin", "b.bin", "codice.txt"}, "Errore nel nome del primo file.",
                   "Probabilmente non esiste."},
        CasoErrore{"SecondMissing", {"a.bin", "manca.bin", "codice.txt"}, "Errore nel nome del secondo file.",
                   "Probabilmente non esiste."},
        CasoErrore{"SecondIsADirectory", {"a.bin", "cartella", "codice.txt"},
                   "Errore nel nome del secondo file.", "Motivo: \x8A una directory."},
        // The search finds a match for the pattern, the open takes it as written.
        CasoErrore{"FirstIsAPattern", {"a.*", "b.bin", "codice.txt"}, "Impossibile aprire il primo file 'a.*'.",
                   "Motivo: non esiste."},
        CasoErrore{"SecondIsAPattern", {"a.bin", "b.b?n", "codice.txt"},
                   "Impossibile aprire il secondo file 'b.b?n'.", "Motivo: non esiste."},
        CasoErrore{"CodeFileCannotBeCreated", {"a.bin", "b.bin", "nessuna/codice.txt"},
                   "Impossibile creare il file del codice 'nessuna/codice.txt'.",
                   "Motivo: non esiste."},
        CasoErrore{"CodeFileIsTheFirstFile", {"a.bin", "b.bin", "./a.bin"},
                   "Il file del codice non pu\x95 essere uno dei file da confrontare.",
                   "Scegli un altro nome per il file del codice."},
        // Neither is read: the second name is looked at before any stream.
        CasoErrore{"BothStandardInput", {"-", "-", "codice.txt"},
                   "Solo uno dei due file pu\x95 essere un flusso (standard input o pipe):",
                   "l'altro deve essere un file o un dispositivo a blocchi."},
        CasoErrore{"AStreamAndAMissingFile", {"-", "manca.bin", "codice.txt"},
                   "Errore nel nome del secondo file.", "Probabilmente non esiste."}),
    [](const auto& info) { return std::string(info.param.nome); });

// The null device takes the code, as a way to have none; only it: any
// other device is refused as before.
TEST_F(AvvioTest, TheNullDeviceTakesTheCodeAndKeepsNothing) {
  if (!esiste("/dev/null") || !esiste("/dev/zero")) GTEST_SKIP() << "no devices here";
  // A link to the device, under a name in the scratch directory: the name alone does not tell that
  // it leads to a device.
  ASSERT_EQ(::symlink("/dev/null", p("nulla").c_str()), 0);
  struct Caso {
    std::string nome;
    int stato;
    std::string riga1;
    std::string riga11;
  };
  const Caso casi[] = {
      {"/dev/null", 0, "", "Codice salvato nel file: /dev/null"},
      {"nulla", 0, "", "Codice salvato nel file: nulla"},
      {"/dev/zero", 1, "Impossibile creare il file del codice '/dev/zero'.", ""},
  };
  std::string a(5000, 'a');
  std::string b = a;
  // Index 99 is position 100, the one difference that the report on row 9 must count.
  b[99] = 'b';
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    // Screen and keys start afresh for each case; text left by the previous one could otherwise
    // satisfy or break the checks on rows 9 and 11.
    console = FakeConsole{};
    scrivi("a.bin", a);
    scrivi("b.bin", b);
    // Answers the stop at the one difference.
    console.tasti = {'c'};
    EXPECT_EQ(run({"a.bin", "b.bin", caso.nome}), caso.stato);
    // Row 1 is compared only after a refusal, because a run that goes on draws its title on that
    // row.
    if (caso.stato != 0) {
      EXPECT_EQ(riga(s(), 1, 3), caso.riga1);
    }
    EXPECT_EQ(riga(s(), 11, 3), caso.riga11);
    if (caso.stato == 0) {
      EXPECT_EQ(riga(s(), 9, 3), "I file sono diversi! Differenze:1");
    }
    // This looks at the real device, not at a name in the scratch directory. A run that had put an
    // ordinary file in its place would be seen here, also when the device was reached through the
    // link.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device stays a device";
    std::vector<std::string> qui;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) qui.push_back(e.path().filename());
    // A directory is listed in no set order, so the names are sorted before the comparison. A
    // temporary file left behind would appear as an extra name.
    std::sort(qui.begin(), qui.end());
    EXPECT_EQ(qui, (std::vector<std::string>{"a.bin", "b.bin", "nulla"})) << "nothing left beside them";
  }
}

// The table names the first input as the code file through another spelling of its path; here it
// is the second input under the same spelling. Emptying the code file before this check would
// destroy the data to compare, so the content is read back and not just the status.
TEST_F(AvvioTest, CodeFileNamingAnInputLeavesTheInputWhole) {
  scrivi("a.bin", "12345");
  scrivi("b.bin", "12346");
  EXPECT_EQ(run({"a.bin", "b.bin", "b.bin"}), 1);
  EXPECT_EQ(leggi("b.bin"), "12346");
}

// Descriptors of this process open on the file at percorso.
int aperti_su(const std::string& percorso) {
  // The links under /proc/self/fd hold resolved paths. Without canonical, a scratch directory
  // reached through a link would never match and the count would be 0 whatever is open.
  const std::string vero = std::filesystem::canonical(percorso).string();
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code errore;
    // With an error code the call does not throw: an entry that cannot be read gives an empty
    // path, which matches nothing.
    if (std::filesystem::read_symlink(e.path(), errore).string() == vero) ++n;
  }
  return n;
}

TEST_F(AvvioTest, SecondMissingLeavesTheFirstClosedAndCreatesNoCodeFile) {
  scrivi("a.bin", "x");
  EXPECT_EQ(run({"a.bin", "manca", "codice.txt"}), 1);
  // The run happens inside this process, so a descriptor it forgot to close would still be listed
  // after it returns.
  EXPECT_EQ(aperti_su(p("a.bin")), 0);
  EXPECT_FALSE(esiste("codice.txt"));
}

TEST_F(AvvioTest, UnreadableFirstFileIsReportedWithItsReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  scrivi("a.bin", "x");
  scrivi("b.bin", "y");
  ::chmod(p("a.bin").c_str(), 0);
  EXPECT_EQ(run({"a.bin", "b.bin"}), 1);
  EXPECT_EQ(riga(s(), 2, 3), "Motivo: permesso negato.");
}

TEST_F(AvvioTest, DifferentSizesGiveTheSizeReportAndLeaveTheCodeFileEmpty) {
  scrivi("a.bin", std::string(1000, 'a'));
  scrivi("b.bin", std::string(1001, 'a'));
  // Old content tells the outcomes apart: a code file never opened would still hold it, and one
  // that was removed would fail the check that it exists.
  scrivi("codice.txt", "vecchio contenuto");
  EXPECT_EQ(run({"a.bin", "b.bin", "codice.txt"}), 1);
  EXPECT_EQ(riga(s(), 0), "");
  EXPECT_EQ(riga(s(), 1), "I file hanno grandezze diverse!");
  EXPECT_EQ(riga(s(), 2), "");
  EXPECT_EQ(riga(s(), 3), "");
  EXPECT_EQ(riga(s(), 4), "  'a.bin' -> 1000 Byte");
  EXPECT_EQ(riga(s(), 5), "");
  EXPECT_EQ(riga(s(), 6), "  'b.bin' -> 1001 Byte");
  expect_cursor(7, 0);
  // Console output keeps the cells' attribute: grey after the clear.
  expect_attr(1, 0, 30, 7);
  EXPECT_TRUE(esiste("codice.txt"));
  EXPECT_EQ(leggi("codice.txt"), "");
  // For standard error the indent and the blank rows between the lines are dropped.
  EXPECT_EQ(console.righe_fine, (std::vector<std::string>{"I file hanno grandezze diverse!", "'a.bin' -> 1000 Byte",
                                                          "'b.bin' -> 1001 Byte"}));
}

TEST_F(AvvioTest, SizesPastFourGibibytesArePrintedInFull) {
  for (const char* nome : {"a.bin", "b.bin"}) {
    scrivi(nome, "");
    // The files are stretched without writing data, so the sizes cost little disk space. Both are
    // past 32 bits: cut to that width, 5000000000 would print as 705032704 and 4294967297, which
    // is 2^32 + 1, as 1.
    ASSERT_EQ(::truncate(p(nome).c_str(), std::string(nome) == "a.bin" ? 5'000'000'000LL : 4'294'967'297LL), 0);
  }
  EXPECT_EQ(run({"a.bin", "b.bin", "c.txt"}), 1);
  EXPECT_EQ(riga(s(), 4), "  'a.bin' -> 5000000000 Byte");
  EXPECT_EQ(riga(s(), 6), "  'b.bin' -> 4294967297 Byte");
}

TEST_F(AvvioTest, FourArgumentsGivePrintModeAndLeaveTheThirdNameAlone) {
  scrivi("a.bin", "abc");
  scrivi("b.bin", "abd");
  // For the stop at the difference in the third byte, the one key this run waits for.
  console.premi("c");
  EXPECT_EQ(run({"a.bin", "b.bin", "terzo.txt", "quarto"}), 0);
  EXPECT_FALSE(esiste("terzo.txt"));
  EXPECT_EQ(console.attese, 1) << "no print-mode question with four arguments";
  EXPECT_EQ(riga(s(), 11, 3), "Codice di correzione:");
  // Position and byte value of the correction: the files differ at the third byte, where the first
  // one holds 'c', which is 99.
  EXPECT_EQ(riga(s(), 12, 4), "3-99");
}

// Two names and no third bring up the question. The inputs are equal, so a run that goes past it
// ends without a stop and needs no further key.
class DomandaTest : public AvvioTest {
 protected:
  void SetUp() override {
    scrivi("a.bin", "uguale");
    scrivi("b.bin", "uguale");
  }
  // The two lines have 48 and 33 characters, which from column 3 end at columns 50 and 35. The
  // cursor waits at the start of the row below them.
  void expect_question() {
    EXPECT_EQ(riga(s(), 1, 3), "Manca il nome del file in cui salvare il codice.");
    EXPECT_EQ(riga(s(), 2, 3), "Lo stampo a video senza salvarlo?");
    expect_attr(1, 3, 50, 3);
    expect_attr(2, 3, 35, 3);
    expect_cursor(3, 0);
  }
};

TEST_F(DomandaTest, EscEndsTheRunAndLeavesTheQuestion) {
  // Nine codes in all: 0 with 72 and 0 with 80 are two keys of two codes each. The letters that
  // answer a stop, such as q, mean nothing to this question.
  console.tasti = {'x', ' ', 'C', 0, 72, 0, 80, 'q', kEsc};
  EXPECT_EQ(run({"a.bin", "b.bin"}), 1);
  expect_question();
  EXPECT_EQ(console.attese, 9) << "every ignored key was read, the arrow as two codes";
  EXPECT_TRUE(console.righe_fine.empty()) << "Esc is an answer, not a fault";
}

TEST_F(DomandaTest, AnExtendedKeyWithScanCodeOfEscOrEnterIsIgnored) {
  // The second code of an extended key takes the first's place, and is
  // then judged like any code: 0 then 27 would be Esc.
  console.tasti = {0, 72, 0, 75, kEsc};
  EXPECT_EQ(run({"a.bin", "b.bin"}), 1);
  expect_question();
}

TEST_F(DomandaTest, EnterClearsTheScreenAndGoesOnInPrintMode) {
  console.tasti = {'a', kEnter};
  EXPECT_EQ(run({"a.bin", "b.bin"}), 0);
  EXPECT_EQ(riga(s(), 2), "") << "the question is gone";
  EXPECT_EQ(riga(s(), 1, 2), "Dolvane - Confronto file");
  EXPECT_EQ(riga(s(), 9, 3), "File uguali!");
}

// Both runs return 1, so the status cannot tell them apart; the screen does. With Esc the question
// stays although neither name exists, and only after Enter does the first missing name get its
// message.
TEST_F(DomandaTest, TheNamesAreLookedUpOnlyAfterEnter) {
  console.tasti = {kEsc};
  EXPECT_EQ(run({"manca1", "manca2"}), 1);
  expect_question();
  console = FakeConsole{};
  console.tasti = {kEnter};
  EXPECT_EQ(run({"manca1", "manca2"}), 1);
  EXPECT_EQ(riga(s(), 1, 3), "Errore nel nome del primo file.");
}

// No key is queued, so the fake console reports the end of input. Status and screen are those of
// Esc; the difference is in the lines for standard error, which Esc leaves empty.
TEST_F(DomandaTest, EndOfInputCountsAsEsc) {
  EXPECT_EQ(run({"a.bin", "b.bin"}), 1);
  expect_question();
  // No one could answer: said where a script sees it.
  EXPECT_EQ(console.righe_fine, (std::vector<std::string>{"Manca il nome del file in cui salvare il codice.",
                                                          "Non ho potuto leggere la risposta: l'ingresso \xC3\xA8 finito."}));
}

// Only the code file may not coincide with an input; the two inputs may coincide with each other.
TEST_F(AvvioTest, TheSameFileNamedTwiceIsCompared) {
  scrivi("a.bin", "stesso file");
  EXPECT_EQ(run({"a.bin", "a.bin", "codice.txt"}), 0);
  EXPECT_EQ(riga(s(), 9, 3), "File uguali!");
}

TEST_F(AvvioTest, AFirstNameThatIsADirectoryGivesDirectoryMode) {
  ::mkdir(p("vuota").c_str(), 0755);
  // The second name does not exist either, yet the message is about the first directory, which is
  // empty.
  EXPECT_EQ(run({"vuota", "qualsiasi", "codice.txt"}), 1);
  EXPECT_EQ(riga(s(), 1, 3), "Probabilmente la prima directory \x8A vuota.");
  EXPECT_FALSE(esiste("codice.txt"));
}

TEST_F(AvvioTest, StandardInputAsAFileWantsATerminalForTheKeys) {
  scrivi("b.bin", "dati");
  // The console has no way to read keys, while the default options would stop at differences and
  // need them.
  console.tasti_possibili = false;
  EXPECT_EQ(run({"-", "b.bin", "codice.txt"}), 1);
  EXPECT_EQ(riga(s(), 1, 3), "Lo standard input \x8A un file da confrontare: manca un terminale per i tasti.");
  EXPECT_EQ(riga(s(), 2, 3), "Con --senza-fermate (o -q) il confronto non legge tasti.");
  EXPECT_FALSE(esiste("codice.txt"));
}

// A stream (here a FIFO by its name) as one of the two inputs: read whole,
// compared over the length both have, the lengths in the final report.
struct CasoFlusso {
  const char* nome;
  bool primo;          // the stream is the first input, else the second
  std::string flusso;  // what the stream gives
  std::string file;    // what the other input holds
  std::string riga9;
  // Row 10 when the common part is equal, row 12 when it differs, since row 11 then names the
  // saved code file.
  int riga_lunghezze;  // the row of the length line, -1 for none
  std::string lunghezze;
  // The status with the esito option: 0 only when both the bytes and the lengths agree.
  int esito;
};
void PrintTo(const CasoFlusso& caso, std::ostream* os) { *os << caso.nome; }

// The bytes run from 'A' to 'u' and repeat every 53, a length that divides no power-of-two block.
// Data read from the wrong block therefore shows: offset 512 holds 'A' + 35, not 'A'. The
// character '#' never occurs, so putting it anywhere makes a difference.
std::string base(std::size_t n) {
  std::string dati(n, '\0');
  for (std::size_t i = 0; i < n; ++i) dati[i] = static_cast<char>('A' + i % 53);
  return dati;
}

// The indexes count from 0 and must lie inside dati; the positions in the code file are one
// higher.
std::string con(std::string dati, std::initializer_list<std::pair<std::size_t, char>> cambi) {
  for (const auto& [i, c] : cambi) dati[i] = c;
  return dati;
}

// The code as a loop over both inputs gives it: every position of their
// common part where they differ, with the first input's byte.
std::vector<Slot> oracolo(const std::string& uno, const std::string& due) {
  std::vector<Slot> record;
  // The tail of the longer input gives no records. With 3500 against 3000 bytes, the change at
  // index 3200 is left out and two of the three changes count.
  for (std::size_t i = 0; i < std::min(uno.size(), due.size()); ++i) {
    // In the case DifferingSecond the change is at index 7 of the second input, so the record is
    // position 8 with the first input's 'H', not the '#'.
    if (uno[i] != due[i]) record.push_back(Slot{static_cast<std::int64_t>(i + 1), static_cast<std::uint8_t>(uno[i])});
  }
  return record;
}

// Each case with the engine's readers and without them: the size checks of
// both look at each input's own length.
class AvvioFlussoTest : public AvvioTest, public ::testing::WithParamInterface<std::tuple<CasoFlusso, unsigned>> {};

// The count is part of the function's type arguments, so a plain function address given to esegui
// already carries it.
template <unsigned N>
std::optional<ErroreConfronto> con_lettori(Confronto& c) {
  // The number must be set before confronta, which does the whole comparison in this call.
  c.imposta_lavoratori(N);
  return confronta(c);
}

TEST_P(AvvioFlussoTest, ComparesTheCommonPartAndSaysWhichIsLonger) {
  const auto& [caso, lettori] = GetParam();
  scrivi("file.bin", caso.file);
  FifoPiena fifo(file_system, "tubo", caso.flusso);
  std::vector<std::string> args{"tubo", "file.bin", "codice.txt"};
  // The stream goes first by default; swapping the names makes it the second input, while its
  // content stays tied to the name tubo.
  if (!caso.primo) std::swap(args[0], args[1]);
  Opzioni opzioni;
  // No key is queued in this test, so a stop at a difference would find the input ended.
  opzioni.senza_fermate = true;
  opzioni.esito = true;
  const int stato = esegui(args, console, opzioni, file_system, lettori == 1 ? &con_lettori<1> : &con_lettori<2>);
  EXPECT_EQ(stato, caso.esito);
  EXPECT_EQ(riga(s(), 9, 3), caso.riga9);
  // Put back in the order of the arguments, because the code keeps the byte of the first input and
  // not that of the stream.
  const std::string& uno = caso.primo ? caso.flusso : caso.file;
  const std::string& due = caso.primo ? caso.file : caso.flusso;
  // Checked in the equal cases too: there the code file must be the one that holds no record.
  EXPECT_EQ(leggi("codice.txt"), file_codice_di(oracolo(uno, due)));
  if (caso.riga_lunghezze >= 0) {
    EXPECT_EQ(riga(s(), caso.riga_lunghezze), "   " + caso.lunghezze);
    EXPECT_EQ(riga(s(), caso.riga_lunghezze + 1), "");
  }
  const bool diversi = !oracolo(uno, due).empty();
  EXPECT_EQ(riga(s(), 11, 3), diversi ? "Codice salvato nel file: codice.txt" : "");
  // Every row from 10 down must be blank apart from the two already checked, so a length line on
  // the wrong row, or one printed for equal lengths, is caught.
  for (int r = 10; r < kRows; ++r) {
    if (r != caso.riga_lunghezze && r != 11) {
      EXPECT_EQ(riga(s(), r), "") << r;
    }
  }
  // The percentage follows the common length: at its end, the whole track.
  if (!uno.empty() && !due.empty()) {
    EXPECT_EQ(riga(s(), 6, 3).substr(0, 4), "100%");
  }
  // Unequal lengths are a result here, not an early end: nothing goes to standard error, whereas
  // two ordinary files of unequal size put three lines there.
  EXPECT_TRUE(console.righe_fine.empty());
}

// Nine cases, each with both reader counts, make eighteen tests.
INSTANTIATE_TEST_SUITE_P(
    Tabella, AvvioFlussoTest,
    ::testing::Combine(
        ::testing::Values(
            CasoFlusso{"EqualFirst", true, base(3000), base(3000), "File uguali!", -1, "", 0},
            CasoFlusso{"EqualSecond", false, base(3000), base(3000), "File uguali!", -1, "", 0},
            CasoFlusso{"DifferingFirst", true, con(base(3000), {{0, '#'}, {1499, '#'}, {2999, '#'}}), base(3000),
                       "I file sono diversi! Differenze:3", -1, "", 1},
            CasoFlusso{"DifferingSecond", false, con(base(3000), {{7, '#'}}), base(3000),
                       "I file sono diversi! Differenze:1", -1, "", 1},
            CasoFlusso{"StreamShorterFirst", true, base(2000), base(3000), "File uguali nella parte comune!", 10,
                       "Il secondo file \x8A pi\x97 lungo: 3000 contro 2000 Byte.", 1},
            CasoFlusso{"StreamShorterSecond", false, base(1), base(3000), "File uguali nella parte comune!", 10,
                       "Il primo file \x8A pi\x97 lungo: 3000 contro 1 Byte.", 1},
            CasoFlusso{"StreamLongerFirstWithDifferences", true, con(base(3500), {{5, '#'}, {2999, '#'}, {3200, '#'}}),
                       base(3000), "I file sono diversi! Differenze:2", 12,
                       "Il primo file \x8A pi\x97 lungo: 3500 contro 3000 Byte.", 1},
            CasoFlusso{"StreamLongerSecond", false, base(3500), base(3000), "File uguali nella parte comune!", 10,
                       "Il secondo file \x8A pi\x97 lungo: 3500 contro 3000 Byte.", 1},
            CasoFlusso{"StreamEmpty", false, "", base(3000), "File uguali nella parte comune!", 10,
                       "Il primo file \x8A pi\x97 lungo: 3000 contro 0 Byte.", 1}),
        ::testing::Values(1u, 2u)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).nome) + (std::get<1>(info.param) == 1 ? "" : "WithReaders");
    });

// The stream, or its copy, fails: the message names which and why, and
// nothing is left of the code or of the copy.
TEST_F(AvvioTest, AStreamThatCannotBeTakenWholeEndsTheRunWithItsReason) {
  // chiamata is the system call that fails, su the path it fails on and numero the errno it gives.
  // The read fails on the pipe itself, the write on the temporary directory that takes the copy.
  struct Caso {
    Chiamata chiamata;
    std::string su;
    int numero;
    std::string riga1;
    std::string riga2;
  };
  const std::vector<Caso> casi{
      {Chiamata::read, "tubo", EIO, "Impossibile leggere fino alla fine il secondo file 'tubo'.",
       "Motivo: errore di ingresso/uscita."},
      {Chiamata::write, temporary_directory(), ENOSPC,
       "Impossibile copiare il secondo file 'tubo' in un file temporaneo.", "Motivo: spazio esaurito sul disco."},
  };
  for (const Caso& caso : casi) {
    // Each case has its own file system and console, as a failure set for one would otherwise stay
    // in force for the next.
    FileFinti f;
    f.scrivi("file.bin", base(3000));
    FifoPiena fifo(f.file_system, "tubo", base(3000));
    f.file_system.fallisci(caso.chiamata, caso.su, 1, caso.numero);
    FakeConsole c;
    Opzioni opzioni;
    opzioni.esito = true;
    // With esito a run that could not be done returns 2, which keeps it apart from the 1 of files
    // that differ.
    EXPECT_EQ(esegui({"file.bin", "tubo", "codice.txt"}, c, opzioni, f.file_system), 2) << caso.riga1;
    EXPECT_EQ(riga(c.schermo, 1, 3), caso.riga1);
    EXPECT_EQ(riga(c.schermo, 2, 3), caso.riga2);
    EXPECT_FALSE(f.esiste("codice.txt"));
    // If the listing itself fails the list is empty, and the comparison with the two expected
    // names fails too instead of passing by chance.
    std::vector<std::string> nomi = f.file_system.list(".").value_or(std::vector<std::string>{});
    std::sort(nomi.begin(), nomi.end());
    EXPECT_EQ(nomi, (std::vector<std::string>{"file.bin", "tubo"})) << caso.riga1;
  }
}

// Esc cuts the comparison short; the lengths were known before it began,
// so the files are different all the same.
TEST_F(AvvioTest, AStreamRunCutShortStillSaysTheLengthsAndDiffers) {
  scrivi("file.bin", base(3000));
  FifoPiena fifo(file_system, "tubo", base(2500));
  // Typed ahead rather than queued as an answer: the run finds it when it looks at the keys during
  // the comparison. The shorter stream equals the start of the file, so no stop comes before it.
  console.digitati = {kEsc};
  Opzioni opzioni;
  opzioni.esito = true;
  // No byte was seen to differ; the 1 comes from the lengths alone, 3000 against 2500.
  EXPECT_EQ(esegui({"tubo", "file.bin", "codice.txt"}, console, opzioni, file_system), 1);
  EXPECT_EQ(riga(s(), 9, 3), "Confronto interrotto: nessuna differenza nel primo byte.");
  EXPECT_EQ(riga(s(), 10), "   Il secondo file \x8A pi\x97 lungo: 3000 contro 2500 Byte.");
  // The interrupted run still leaves a code file, complete in form and without records.
  EXPECT_EQ(leggi("codice.txt"), file_codice_di({}));
}

}  // namespace
}  // namespace pelvaro::test
