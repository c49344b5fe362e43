// The programs in English, as a user asks for it with LANGUAGE=en in any
// locale: every text at the cells of its Italian; and the Italian as it is
// whenever LANGUAGE does not ask for English.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

// The English counterpart of kQuestion. wait_for_question looks for the Italian by default, so an
// English run has to pass this one or the wait fails. The letters in brackets are the same c, q
// and e, and the tests send the same keys in both languages.
const std::string kDomandaInglese = "Found a difference! (c)ontinue, go on (q)uietly or (e)xit?";

// The environment of a run with LANGUAGE set (or not, when empty) over a
// locale, the catalogue taken from the build.
std::vector<std::string> ambiente(const std::string& locale, const std::string& language) {
  // The list is a whole environment, not an addition to one: it starts from default_environment()
  // and ends up in SessionOptions or PlainOptions as it stands. `locale` is a complete assignment
  // such as "LC_ALL=C", so a caller chooses the variable as well as its value.
  std::vector<std::string> env;
  for (const std::string& v : default_environment()) {
    // The inherited LANG is dropped so that it cannot compete with the one passed in; with
    // "LC_ALL=C" no LANG is left at all. The equals sign is part of the prefix, since "LANG" alone
    // would match LANGUAGE too.
    if (!v.starts_with("LANG=")) env.push_back(v);
  }
  env.push_back(locale);
  // An empty language adds no variable, which is not the same as adding "LANGUAGE=" with an empty
  // value.
  if (!language.empty()) env.push_back("LANGUAGE=" + language);
  env.push_back(std::string("PELVARO_LOCALEDIR=") + PELVARO_LOCALE_DIR);
  return env;
}

// program_command may give more than one word, because the words of PELVARO_E2E_WRAPPER come
// before the binary. The arguments therefore go after everything it returns.
std::vector<std::string> comando(const char* binary, const std::vector<std::string>& args) {
  std::vector<std::string> c = program_command(binary);
  c.insert(c.end(), args.begin(), args.end());
  return c;
}

class EnglishE2E : public ::testing::Test {
 protected:
  // A comparison that stops at position 1,234 of 10,000, then goes on.
  SessionOptions confronto(const std::vector<std::string>& env) const {
    // Positions are 1-based: the first file holds 65, an 'A', at 1,234 and the two are alike
    // elsewhere. One difference is enough to make the program stop once with its question and then
    // report a count of 1.
    const auto [a, b] = differing_pair(10000, {{1234, 65}});
    dir_.write("ALFA.DAT", a);
    dir_.write("BETA.DAT", b);
    SessionOptions o = pelvaro_session(dir_.path(), {"ALFA.DAT", "BETA.DAT", "CODICE.TXT"});
    // This replaces the environment that pelvaro_session chose, so `env` must be complete, as
    // ambiente() builds it.
    o.env = env;
    return o;
  }

  TempDir dir_;
};

// C and C.UTF-8 too: there the system's own look-up ignores LANGUAGE.
TEST_F(EnglishE2E, PelvaroScreensInEnglishAtTheCellsOfTheItalian) {
  // Four locales by three values of LANGUAGE make twelve runs in one directory. Two of the locales
  // come as LC_ALL or LANG set to plain C. "en_GB:it" shows that a region after "en" is accepted,
  // "en:it" that a list is decided by its first entry.
  for (const std::string locale : {"LANG=C.UTF-8", "LC_ALL=C", "LANG=C", "LANG=it_IT.UTF-8"}) {
    for (const std::string language : {"en", "en_GB:it", "en:it"}) {
      SCOPED_TRACE(locale + " LANGUAGE=" + language);
      PtySession s(confronto(ambiente(locale, language)));
      ASSERT_TRUE(wait_for_question(s, kDomandaInglese)) << s.screen_text();
      EXPECT_EQ(s.row_text(1), row80(2, "Dolvane - Compare files"));
      EXPECT_EQ(s.row_text(8), row80(3, kDomandaInglese));
      EXPECT_EQ(s.colour(8, 3), kRed);
      s.send("c");
      ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
      // The count starts at column 25 in both languages: 3 blanks, 4 cells of "100%" and 18
      // blanks. The English text is 27 cells long and the Italian 28, so the blanks after it are
      // 28 here and 27 in the Italian test, to fill 80.
      EXPECT_EQ(s.row_text(6), "   100%" + blanks(18) + "Differences found so far: 1" + blanks(28));
      EXPECT_EQ(s.colour(6, 25), kCyan);
      EXPECT_EQ(s.row_text(9), row80(3, "The files differ! Differences:1"));
      EXPECT_EQ(s.colour(9, 3), kRed);
      // The name stays where it stands after the Italian text.
      EXPECT_EQ(s.row_text(11), row80(3, "Code saved in the file:  CODICE.TXT"));
      // The English label is 23 cells long and takes two blanks, the Italian 24 and one. Either
      // way the name begins at 3 + 25 = 28, and its 10 cells leave 42 blanks to the edge.
      EXPECT_EQ(s.text_at(11, 28), "CODICE.TXT" + blanks(42));
      EXPECT_EQ(s.colour(11, 3), kCyan);
    }
  }
}

TEST_F(EnglishE2E, ItalianUnlessTheFirstEntryOfLanguageIsEnglish) {
  // The empty string stands for LANGUAGE not set. "it:en" and "fr:en" show that English in second
  // place is not enough, even when the first entry is neither language; "eng" shows that the entry
  // must be more than something beginning with "en".
  for (const std::string language : {"", "it", "it:en", "fr:en", "eng", "de_DE"}) {
    SCOPED_TRACE("LANGUAGE=" + language);
    PtySession s(confronto(ambiente("LANG=C.UTF-8", language)));
    ASSERT_TRUE(wait_for_question(s)) << s.screen_text();
    EXPECT_EQ(s.row_text(1), row80(2, "Dolvane - Confronto file"));
    EXPECT_EQ(s.row_text(8), row80(3, kQuestion));
    s.send("c");
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(6), "   100%" + blanks(18) + "Differenze trovate finora: 1" + blanks(27));
    EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:1"));
    EXPECT_EQ(s.row_text(11), row80(3, "Codice salvato nel file: CODICE.TXT"));
  }
}

// Messages and questions on the screen, each at its Italian's cells.
TEST_F(EnglishE2E, MessagesAndQuestionsAtTheirCells) {
  // Both pairs differ in one byte, the third: 'c' against 'X', and 'a' against 'b'.
  dir_.write("uno", "abcd");
  dir_.write("due", "abXd");
  std::filesystem::create_directories(dir_.file("d1"));
  std::filesystem::create_directories(dir_.file("d2"));
  dir_.write("d1/x", "aaaa");
  dir_.write("d2/x", "aaba");
  struct Caso {
    std::vector<std::string> args;
    std::string tasti;  // typed once the first line is there
    std::vector<Line> italiano;
    std::vector<Line> inglese;
  };
  // "manca" is never created, which brings up the error. The second case gives no third name, so
  // the program asks, and Esc answers. The third types nothing: with -s the run reaches its report
  // without waiting for a key at the difference.
  const Caso casi[] = {
      {{"manca", "due", "codice"}, "",
       {{1, 3, "Errore nel nome del primo file."}, {2, 3, "Probabilmente non esiste."}},
       {{1, 3, "Error in the first file name."}, {2, 3, "It may not exist."}}},
      {{"uno", "due"}, "\x1b",
       {{1, 3, "Manca il nome del file in cui salvare il codice."}, {2, 3, "Lo stampo a video senza salvarlo?"}},
       {{1, 3, "No name of a file to save the code in."}, {2, 3, "Show it on screen without saving?"}}},
      {{"-s", "d1", "d2"}, "",
       {{9, 3, "I file sono diversi! Differenze:1"}, {11, 3, "Codici salvati nella directory corrente: 1 file."}},
       {{9, 3, "The files differ! Differences:1"}, {11, 3, "Code files saved in the current directory: 1."}}},
  };
  for (const Caso& c : casi) {
    for (const bool inglese : {false, true}) {
      SCOPED_TRACE(c.args[0] + (inglese ? " in English" : " in Italian"));
      SessionOptions o = pelvaro_session(dir_.path(), c.args);
      o.env = ambiente("LC_ALL=C", inglese ? "en" : "");
      PtySession s(o);
      const std::vector<Line>& righe = inglese ? c.inglese : c.italiano;
      ASSERT_TRUE(s.wait_for_text(righe[0].row, righe[0].col, righe[0].text)) << s.screen_text();
      if (!c.tasti.empty()) {
        // The wait above matches only the first line. Letting the output settle gives the question
        // on the second line time to appear before the key goes in.
        ASSERT_TRUE(s.wait_idle());
        s.send(c.tasti);
      }
      // The cases end in different ways, so only the end of the run is required, not a particular
      // exit code. The rows are read after it, when nothing more will be drawn.
      EXPECT_NE(s.wait_exit().kind, ExitStatus::Kind::Running);
      for (const Line& l : righe) EXPECT_EQ(s.row_text(l.row), row80(l.col, l.text));
      // The next run's code file takes the same name.
      std::filesystem::remove(dir_.file("x.ccc"));
    }
  }
}

// Tree mode's final report at the cells of its Italian, the list's records
// as they are in either language.
TEST_F(EnglishE2E, TreeModeReportInEnglishAtTheCellsOfTheItalian) {
  for (const char* d : {"d1", "d2"}) std::filesystem::create_directories(dir_.file(d));
  dir_.write("d1/x", "aaaa");
  dir_.write("d2/x", "aaba");
  dir_.write("d1/solo", "s");
  // The figures follow from the files: x is in both trees and makes the one pair, and its
  // difference plus "solo", found only in d1, gives 2 differing entries.
  const std::vector<Line> italiano = {
      {8, 3, "Coppie: 1  Voci diverse: 2  Solo nel primo: 1  Solo nel secondo: 0"},
      {9, 3, "Gli alberi sono diversi! Voci diverse:2"},
      {10, 3, "Codici salvati: 1 file. Elenco nel file: C/ELENCO"},
  };
  // "List in file:" is followed by four blanks, so that the name begins at column 44: 3 + 37 + 4
  // here, 3 + 40 + 1 in the Italian.
  const std::vector<Line> inglese = {
      {8, 3, "Pairs: 1  Differing: 2  Only in first: 1  Only in second: 0"},
      {9, 3, "The trees differ! Differing entries:2"},
      {10, 3, "Codes saved: 1 file(s). List in file:    C/ELENCO"},
  };
  for (const bool in_inglese : {false, true}) {
    SCOPED_TRACE(in_inglese ? "in English" : "in Italian");
    // Each run must create its own C; the codes and list of the run before would otherwise still
    // be there.
    std::filesystem::remove_all(dir_.file("C"));
    SessionOptions o = pelvaro_session(dir_.path(), {"--albero", "-s", "d1", "d2", "C"});
    o.env = ambiente("LANG=C.UTF-8", in_inglese ? "en" : "");
    PtySession s(o);
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    for (const Line& l : in_inglese ? inglese : italiano) EXPECT_EQ(s.row_text(l.row), row80(l.col, l.text));
    EXPECT_EQ(s.colour(9, 3), kRed);
    // The name of the list stands where the Italian puts it.
    EXPECT_EQ(s.text_at(10, 44), "C/ELENCO" + blanks(28));
    // These words stay Italian in an English run because they are records of the list, not
    // messages: pelvaro-applica --albero reads a file ELENCO made of such lines.
    EXPECT_EQ(s.row_text(12), row80(2, "solo-primo solo file"));
    EXPECT_EQ(s.row_text(13), row80(2, "diverso x 1"));
  }
  // A stop: the pair's path and the question at the cells of the Italian.
  std::filesystem::remove_all(dir_.file("C"));
  // Without -s the same trees stop at the difference in x. Leaving with "e" still gives exit
  // status 0 and a count of 2, the entry found only in d1 included.
  SessionOptions o = pelvaro_session(dir_.path(), {"--albero", "d1", "d2", "C"});
  o.env = ambiente("LC_ALL=C", "en");
  PtySession s(o);
  ASSERT_TRUE(wait_for_question(s, kDomandaInglese)) << s.screen_text();
  EXPECT_EQ(s.row_text(7), row80(3, "Pair: x"));
  EXPECT_EQ(s.row_text(8), row80(3, kDomandaInglese));
  EXPECT_EQ(s.colour(8, 3), kRed);
  s.send("e");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  EXPECT_EQ(s.row_text(9), row80(3, "The trees differ! Differing entries:2"));
}

// What goes to standard error and --help, for each program, in both languages.
TEST(EnglishMessages, StandardErrorAndHelpOfTheThreePrograms) {
  // su_stderr selects the stream that is compared. The comparison is of the whole stream, so one
  // extra line or a missing newline fails the case.
  struct Caso {
    const char* binary;
    std::vector<std::string> args;
    std::string italiano;
    std::string inglese;
    bool su_stderr;
  };
  // The accented letter is written as its two UTF-8 bytes, and it is expected in that form
  // although these runs have LC_ALL=C.
  const Caso casi[] = {
      {PELVARO_BIN, {"--zz"}, "pelvaro: opzione sconosciuta '--zz'\nProva 'pelvaro --help'.\n",
       "pelvaro: unknown option '--zz'\nTry 'pelvaro --help'.\n", true},
      {PELVARO_APPLICA_BIN, {"--verifica", "x"},
       "pelvaro-applica: servono due nomi: il file del codice e il file da correggere\n"
       "Prova 'pelvaro-applica --help'.\n",
       "pelvaro-applica: two names are needed: the code file and the file to correct\n"
       "Try 'pelvaro-applica --help'.\n",
       true},
      {PELVARO_APPLICA_BIN, {"nessuno.ccc", "x"}, "pelvaro-applica: nessuno.ccc: non esiste\n",
       "pelvaro-applica: nessuno.ccc: not found\n", true},
      {PELVARO_APPLICA_BIN, {"--albero", "C", "x"}, "pelvaro-applica: x: non \xC3\xA8 una directory\n",
       "pelvaro-applica: x: is not a directory\n", true},
      {PELVARO_APPLICA_BIN, {"--albero", "L", "T"},
       "pelvaro-applica: T: 1 voce dell'elenco (file solo in un albero, grandezze o tipi diversi, errori) non si "
       "correggono con un codice: restano come sono\n",
       "pelvaro-applica: T: 1 item of the list (files in one tree only, other sizes or types, errors) are not "
       "corrected by a code: left as they are\n",
       true},
      {PELVARO_APPLICA_BIN, {"vuoto.ccc", "x"}, "pelvaro-applica: vuoto.ccc: byte 0: il file \xC3\xA8 vuoto\n",
       "pelvaro-applica: vuoto.ccc: byte 0: empty file\n", true},
      {PELVARO_APPLICA_BIN, {"rotto.ccc", "x"},
       "pelvaro-applica: rotto.ccc: byte 1: cifra non valida nella posizione\n",
       "pelvaro-applica: rotto.ccc: byte 1: invalid digit in the position\n", true},
      {PELVARO_VEDI_BIN, {"x", "-"},
       "pelvaro-vedi: -: \xC3\xA8 un flusso (standard input o pipe), che si legge una volta sola: salvalo prima in un "
       "file\n",
       "pelvaro-vedi: -: is a stream (standard input or pipe), read only once: save it to a file first\n", true},
  };
  // Each file serves a message: the empty code fails at byte 0, and in "-!" the bad digit is at
  // byte 1, counted from 0. "x" is a plain file where --albero wants a directory, and L's list has
  // a single entry that no code can correct, hence "1 item". "nessuno.ccc" is deliberately not
  // written.
  TempDir dir;
  dir.write("x", "abc");
  dir.write("vuoto.ccc", "");
  dir.write("rotto.ccc", "-!");
  std::filesystem::create_directories(dir.file("C"));
  dir.write("C/ELENCO", "diverso y 1\n");
  for (const char* d : {"L", "T"}) std::filesystem::create_directories(dir.file(d));
  dir.write("L/ELENCO", "collegamento y\n");
  for (const Caso& c : casi) {
    for (const bool inglese : {false, true}) {
      SCOPED_TRACE(std::string(c.binary) + (inglese ? " in English" : " in Italian"));
      PlainOptions o;
      o.argv = comando(c.binary, c.args);
      o.cwd = dir.path();
      o.env = ambiente("LC_ALL=C", inglese ? "en" : "");
      const PlainResult r = run_plain(o);
      EXPECT_EQ(c.su_stderr ? r.err : r.out, inglese ? c.inglese : c.italiano);
    }
  }
  const std::pair<const char*, std::string> aiuti[] = {
      {PELVARO_BIN, "pelvaro"}, {PELVARO_APPLICA_BIN, "pelvaro-applica"}, {PELVARO_VEDI_BIN, "pelvaro-vedi"}};
  for (const auto& [binary, nome] : aiuti) {
    for (const bool inglese : {false, true}) {
      SCOPED_TRACE(nome + (inglese ? " --help in English" : " --help in Italian"));
      PlainOptions o;
      o.argv = comando(binary, {"--help"});
      o.env = ambiente("LANG=C.UTF-8", inglese ? "en" : "");
      const PlainResult r = run_plain(o);
      EXPECT_EQ(r.status, ExitStatus::exited(0));
      // The blank after the name matters: without it "Usage: pelvaro" would also accept the help
      // of pelvaro-applica or pelvaro-vedi.
      EXPECT_TRUE(r.out.starts_with((inglese ? "Usage: " : "Uso: ") + nome + " ")) << r.out;
      // An equality, so it checks both ways: the English help must mention LANGUAGE and the
      // Italian help must not.
      EXPECT_EQ(r.out.find("LANGUAGE") != std::string::npos, inglese) << r.out;
    }
  }
}

TEST(EnglishVedi, TheViewInEnglishAtTheCellsOfTheItalian) {
  TempDir dir;
  dir.write("a", std::string(64, 'a'));
  // 10 + 1 + 53 makes 64 bytes, as in the other file, with the only difference at offset 10.
  dir.write("b", std::string(10, 'a') + "B" + std::string(53, 'a'));
  for (const bool inglese : {false, true}) {
    SCOPED_TRACE(inglese ? "in English" : "in Italian");
    SessionOptions o;
    o.argv = comando(PELVARO_VEDI_BIN, {"a", "b"});
    o.cwd = dir.path();
    o.env = ambiente("LC_ALL=C.UTF-8", inglese ? "en" : "");
    PtySession s(o);
    const std::string suggerimento =
        inglese ? "n/p difference  g go  l list  ? help  q quit" : "n/p differenza  g vai  l elenco  ? aiuto  q esci";
    // The viewer keeps running between keys, so there is no exit to wait for. Each key is sent
    // only after the screen it acts on has been recognised by its text.
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(24).starts_with(suggerimento); })) << s.screen_text();
    // The list of differences: its heading over the columns it heads.
    s.send("l");
    // "position" is one letter shorter than "posizione" and gets one more blank, so "offset"
    // begins at column 19 in both.
    const std::string testata = inglese ? "        position   offset        byte" : "        posizione  offset        byte";
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(2).starts_with(testata); })) << s.screen_text();
    EXPECT_TRUE(s.row_text(24).starts_with(inglese ? "arrows scroll  Enter goes  Esc back"
                                                   : "frecce scorrono  Invio va  Esc torna"))
        << s.row_text(24);
    s.send("\x1b");
    // The hints of the main view must be back before "?" is sent, or the key could reach the list
    // instead.
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(24).starts_with(suggerimento); })) << s.screen_text();
    s.send("?");
    const std::string titolo = inglese ? "Keys of pelvaro-vedi" : "Tasti di pelvaro-vedi";
    ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find(titolo) != std::string::npos; })) << s.screen_text();
    // No screen is awaited between the two keys; what is checked is that the program then ends
    // with status 0.
    s.send("q");
    s.send("q");
    EXPECT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  }
}

}  // namespace
}  // namespace pelvaro::e2e
