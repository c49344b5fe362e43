// The options before the names, as scripts use them: a run that reads no
// key at all, and the exit statuses of compare tools.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

using namespace std::chrono_literals;

// A code record as the file holds it: the position in seven base-62 digits,
// most significant first, then the first file's byte in three decimals.
std::string record(std::uint64_t position, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string digits(7, '0');
  for (int i = 6; i >= 0; --i, position /= 62) digits[static_cast<size_t>(i)] = kDigits[position % 62];
  const std::string v = std::to_string(1000 + value).substr(1);
  return "-" + digits + "-" + v;
}

class OptionsE2E : public ::testing::Test {
 protected:
  std::vector<std::string> command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = pelvaro_command();
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  PlainResult plain(const std::vector<std::string>& args, const std::string& stdin_file = "/dev/null") const {
    PlainOptions options;
    options.argv = command(args);
    options.cwd = dir_.path();
    options.stdin_file = stdin_file;
    return run_plain(options);
  }
  void write_pair(size_t size, const std::vector<Difference>& differences) const {
    const auto [a, b] = differing_pair(size, differences);
    dir_.write("A.BIN", a);
    dir_.write("B.BIN", b);
  }

  TempDir dir_;
};

// Each way standard input can give no key: the run records every difference
// and shows its progress on the terminal as ever.
TEST_F(OptionsE2E, WithoutStopsNoKeyIsReadWhateverStandardInputIs) {
  const std::vector<Difference> differences = {{10, 'a'}, {400000, 'b'}, {799999, 'c'}};
  write_pair(800000, differences);
  const std::string expected =
      code_block({record(10, 'a'), record(400000, 'b'), record(799999, 'c')}) + "\xFE";
  dir_.write("vuoto", "");

  enum class In { Closed, DevNull, PipeWithKeys, Terminal };
  const std::pair<In, const char*> cases[] = {
      {In::Closed, "closed"}, {In::DevNull, "/dev/null"}, {In::PipeWithKeys, "a pipe holding e and Esc"},
      {In::Terminal, "the terminal, with e and Esc typed"}};
  for (const auto& [in, name] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(dir_.file("CODICE.TXT"));
    SessionOptions options = pelvaro_session(dir_.path(), {"--senza-fermate", "A.BIN", "B.BIN", "CODICE.TXT"});
    if (in == In::Closed) options.argv.insert(options.argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 0<&-"});
    if (in == In::DevNull) {
      options.stdin_from = StdinFrom::File;
      options.stdin_file = "/dev/null";
    }
    if (in == In::PipeWithKeys) options.stdin_from = StdinFrom::Pipe;
    PtySession s(options);
    if (in == In::PipeWithKeys) {
      s.write_stdin("e\x1b");
      s.close_stdin();
    }
    if (in == In::Terminal) s.send("e\x1b");
    ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
    EXPECT_EQ(s.row_text(1), row80(2, "Dolvane - Confronto file"));
    EXPECT_EQ(s.row_text(6), row80(3, "100%" + blanks(18) + "Differenze trovate finora: 3"));
    EXPECT_EQ(s.row_text(8), blanks(80)) << "no stop";
    EXPECT_EQ(s.row_text(9), row80(3, "I file sono diversi! Differenze:3"));
    EXPECT_EQ(s.row_text(11), row80(3, "Codice salvato nel file: CODICE.TXT"));
    EXPECT_EQ(read_file(dir_.file("CODICE.TXT")), expected);
    expect_mode_restored(s);
  }
}

// Two names without stops: print mode at once, since no key can answer the
// question; without a terminal the screen is written as text.
TEST_F(OptionsE2E, WithoutStopsTwoNamesListTheCodeWithoutAsking) {
  write_pair(5000, {{62, 65}, {3844, 255}});
  const PlainResult r = plain({"-s", "A.BIN", "B.BIN"});
  ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.out << r.err;
  EXPECT_EQ(r.out.find("Lo stampo a video"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nCodice di correzione:\n10-65-100-255\n"), std::string::npos) << r.out;
}

// The statuses a script tests: 0 equal, 1 different, 2 for every run that
// did not compare everything. Without --esito, 0 after the final report.
TEST_F(OptionsE2E, ExitStatusWithEsito) {
  struct Case {
    const char* name;
    std::vector<Difference> differences;
    std::vector<std::string> names;
    int with;
    int without;
  };
  const Case cases[] = {
      {"Equal", {}, {"A.BIN", "B.BIN", "C"}, 0, 0},
      {"Different", {{7, 'x'}}, {"A.BIN", "B.BIN", "C"}, 1, 0},
      {"SizesDiffer", {}, {"A.BIN", "CORTO", "C"}, 1, 1},
      {"Missing", {}, {"A.BIN", "MANCA", "C"}, 2, 1},
      {"NoNames", {}, {}, 2, 1},
  };
  dir_.write("CORTO", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_pair(3000, c.differences);
    std::vector<std::string> with = {"--senza-fermate", "--esito"};
    with.insert(with.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(plain(with).status, ExitStatus::exited(c.with));
    std::vector<std::string> without = {"--senza-fermate"};
    without.insert(without.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(plain(without).status, ExitStatus::exited(c.without));
  }
}

// Two inputs of different sizes differ, as cmp -s says, whatever the mode;
// two that can be compared but are not there are trouble.
TEST_F(OptionsE2E, SizesThatDifferAreDifferentInEveryMode) {
  for (const char* d : {"D1", "D2", "T1", "T2", "P1", "P2"}) std::filesystem::create_directory(dir_.file(d));
  dir_.write("CORTO", "x");
  // A first pair of different sizes, and a later one after an equal pair.
  dir_.write("D1/A", "xyz");
  dir_.write("D2/A", "xy");
  dir_.write("P1/A", "uguale");
  dir_.write("P2/A", "uguale");
  dir_.write("P1/B", "xyz");
  dir_.write("P2/B", "xy");
  dir_.write("T1/f", "xyz");
  dir_.write("T2/f", "xy");
  write_pair(3000, {});
  const struct {
    const char* name;
    std::vector<std::string> names;
    std::string stdin_file;
    int status;
  } cases[] = {
      {"Files", {"A.BIN", "CORTO", "C"}, "/dev/null", 1},
      {"FirstPairOfDirectories", {"D1", "D2"}, "/dev/null", 1},
      {"LaterPairOfDirectories", {"P1", "P2"}, "/dev/null", 1},
      {"Stream", {"-", "A.BIN", "C"}, dir_.file("CORTO"), 1},
      {"Trees", {"--albero", "T1", "T2"}, "/dev/null", 1},
      {"FilesMissing", {"A.BIN", "MANCA", "C"}, "/dev/null", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-s", "--esito"}, {"-q"}}) {
      SCOPED_TRACE(options[0]);
      std::vector<std::string> args = options;
      args.insert(args.end(), c.names.begin(), c.names.end());
      const PlainResult r = plain(args, c.stdin_file);
      EXPECT_EQ(r.status, ExitStatus::exited(c.status)) << r.out << r.err;
    }
  }
}

// A code file that is standard output's own file takes the code, and the
// final report goes to standard error instead of being lost under it.
TEST_F(OptionsE2E, ACodeFileThatIsStandardOutputLeavesTheReportOnStandardError) {
  write_pair(3000, {{9, 'q'}});
  for (const char* name : {"/dev/stdout", "OUT"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(dir_.file("OUT"));
    for (const bool progress : {false, true}) {
      SCOPED_TRACE(progress ? "--progresso" : "");
      PlainOptions options;
      options.argv = command(progress ? std::vector<std::string>{"-s", "--progresso", "A.BIN", "B.BIN", name}
                                      : std::vector<std::string>{"-s", "A.BIN", "B.BIN", name});
      options.cwd = dir_.path();
      options.stdin_file = "/dev/null";
      options.stdout_file = dir_.file("OUT");
      const PlainResult r = run_plain(options);
      EXPECT_EQ(r.status, ExitStatus::exited(0)) << r.err;
      EXPECT_EQ(read_file(dir_.file("OUT")), code_block({record(9, 'q')}) + "\xFE");
      EXPECT_NE(r.err.find("I file sono diversi! Differenze:1\nCodice salvato nel file: " + std::string(name) + "\n"),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("Dolvane - Confronto file\n"), std::string::npos) << r.err;
    }
  }
  // Quiet says nothing, there either; the code is written as ever.
  PlainOptions quiet;
  quiet.argv = command({"-q", "A.BIN", "B.BIN", "/dev/stdout"});
  quiet.cwd = dir_.path();
  quiet.stdin_file = "/dev/null";
  quiet.stdout_file = dir_.file("OUT");
  const PlainResult q = run_plain(quiet);
  EXPECT_EQ(q.status, ExitStatus::exited(1));
  EXPECT_EQ(q.err, "");
  EXPECT_EQ(read_file(dir_.file("OUT")), code_block({record(9, 'q')}) + "\xFE");
}

// Esc at a run of equal files: cut short, so never 0 with --esito.
TEST_F(OptionsE2E, EscBeforeTheEndIsTroubleWithEsito) {
  dir_.write("A.BIN", "");
  dir_.write("B.BIN", "");
  // Far too big to finish while the test waits, even with their holes taken unread.
  std::filesystem::resize_file(dir_.file("A.BIN"), 2ULL << 40);
  std::filesystem::resize_file(dir_.file("B.BIN"), 2ULL << 40);
  PtySession s(pelvaro_session(dir_.path(), {"-e", "A.BIN", "B.BIN", "C"}));
  ASSERT_TRUE(s.wait_until([&] { return shown_percentage(s).has_value(); })) << s.screen_text();
  s.send("\x1b");
  ASSERT_EQ(s.wait_exit(5000ms), ExitStatus::exited(2)) << s.screen_text();
  EXPECT_TRUE(s.text_at(9, 3).starts_with("Confronto interrotto")) << s.screen_text();
}

// The script of the README: make the code without a key, test the status,
// apply the code; the second file then holds the first's bytes.
TEST_F(OptionsE2E, AScriptMakesTheCodeAndAppliesIt) {
  write_pair(100000, {{1, 0}, {50001, 200}, {100000, 7}});
  const std::string first = read_file(dir_.file("A.BIN"));
  const PlainResult made = plain({"--senza-fermate", "--esito", "A.BIN", "B.BIN", "CODICE.TXT"});
  ASSERT_EQ(made.status, ExitStatus::exited(1)) << made.out << made.err;
  PlainOptions apply;
  apply.argv = {PELVARO_APPLICA_BIN, "CODICE.TXT", "B.BIN"};
  apply.cwd = dir_.path();
  apply.stdin_file = "/dev/null";
  ASSERT_EQ(run_plain(apply).status, ExitStatus::exited(0));
  EXPECT_EQ(read_file(dir_.file("B.BIN")), first);
  EXPECT_EQ(plain({"--senza-fermate", "--esito", "A.BIN", "B.BIN", "CODICE.TXT"}).status, ExitStatus::exited(0));
}

// The loop of pelvaro-applica(1), run as written: each code file carries
// its file's whole name, so a.1.txt and a.txt (whose directory-mode code
// files would both be a.ccc) each get their own code.
TEST_F(OptionsE2E, TheManualsLoopAppliesEachCodeToItsOwnFile) {
  for (const char* d : {"originali", "copie", "bin"}) std::filesystem::create_directory(dir_.file(d));
  dir_.write("originali/a.txt", "hello world");
  dir_.write("copie/a.txt", "hello world");
  dir_.write("originali/a.1.txt", "hello-world");
  dir_.write("copie/a.1.txt", "helloAworld");
  dir_.write("originali/b", "abc");
  dir_.write("copie/b", "xbx");
  std::filesystem::create_symlink(PELVARO_BIN, dir_.file("bin/pelvaro"));
  std::filesystem::create_symlink(PELVARO_APPLICA_BIN, dir_.file("bin/pelvaro-applica"));
  PlainOptions options;
  options.argv = {"/bin/sh", "-c",
                  "mkdir -p codici\n"
                  "for f in originali/*; do\n"
                  "  n=${f##*/}\n"
                  "  [ -f \"$f\" ] || continue\n"
                  "  pelvaro --senza-fermate --esito \"$f\" \"copie/$n\" \"codici/$n.cod\"\n"
                  "  case $? in\n"
                  "    0) ;;\n"
                  "    1) pelvaro-applica \"codici/$n.cod\" \"copie/$n\" ;;\n"
                  "    *) echo \"$n: confronto non riuscito\" >&2 ;;\n"
                  "  esac\n"
                  "done\n"};
  options.cwd = dir_.path();
  options.stdin_file = "/dev/null";
  for (std::string& e : options.env) {
    if (e.starts_with("PATH=")) e = "PATH=" + dir_.file("bin") + ":" + e.substr(5);
  }
  const PlainResult r = run_plain(options);
  ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* n : {"a.txt", "a.1.txt", "b"}) {
    EXPECT_EQ(read_file(dir_.file(std::string("copie/") + n)), read_file(dir_.file(std::string("originali/") + n))) << n;
  }
}

TEST_F(OptionsE2E, OptionsAsGnuProgramsTakeThem) {
  write_pair(1000, {});
  // Mistakes: named, with the way to the help, status 1 (2 with --esito),
  // nothing on standard output.
  const struct {
    std::string word;
    std::string err;
  } mistakes[] = {
      {"-x", "opzione sconosciuta '-x'"},
      {"--senza-fermata", "opzione sconosciuta '--senza-fermata'"},
      {"--esito=1", "l'opzione '--esito' non vuole un valore"},
      {"--s", "opzione ambigua '--s' (--senza-fermate, --silenzioso)"},
  };
  for (const auto& m : mistakes) {
    SCOPED_TRACE(m.word);
    const PlainResult r = plain({m.word, "A.BIN", "B.BIN", "C"});
    EXPECT_EQ(r.status, ExitStatus::exited(1));
    EXPECT_EQ(r.err, "pelvaro: " + m.err + "\nProva 'pelvaro --help'.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(plain({"A.BIN", m.word, "B.BIN", "-e"}).status, ExitStatus::exited(2));
  }
  // Control bytes of an unknown option reach stderr only as glyphs.
  const PlainResult raw = plain({"--\x1b]0;x\x07"});
  EXPECT_EQ(raw.err, "pelvaro: opzione sconosciuta '--\u2190]0;x\u2022'\nProva 'pelvaro --help'.\n");

  // "--" ends them: "-s" is then the first name, which does not exist.
  const PlainResult ended = plain({"--", "-s", "B.BIN", "C"});
  EXPECT_EQ(ended.status, ExitStatus::exited(1));
  EXPECT_NE(ended.out.find("Errore nel nome del primo file."), std::string::npos) << ended.out;
  dir_.write("-s", std::string(1000, 'x'));
  EXPECT_EQ(plain({"--senza-fermate", "--", "-s", "B.BIN", "C"}).status, ExitStatus::exited(0));

  // Options are not names: with two names and an option, the question of
  // print mode is asked as ever.
  const PlainResult two = plain({"--esito", "A.BIN", "B.BIN"});
  EXPECT_NE(two.out.find("Lo stampo a video senza salvarlo?"), std::string::npos) << two.out;
  EXPECT_EQ(two.status, ExitStatus::exited(2)) << "no key came";

  // Among and after the names, and shortened.
  write_pair(1000, {{5, 'x'}});
  const PlainResult among = plain({"A.BIN", "--senza", "B.BIN", "C", "--es"});
  EXPECT_EQ(among.status, ExitStatus::exited(1)) << among.out << among.err;
  EXPECT_NE(among.out.find("Codice salvato nel file: C"), std::string::npos) << among.out;
  EXPECT_EQ(read_file(dir_.file("C")), code_block({record(5, 'x')}) + "\xFE");

  const PlainResult help = plain({"--help"});
  EXPECT_EQ(help.status, ExitStatus::exited(0));
  for (const char* word : {"--senza-fermate", "--esito", "-s,", "-e,", "--"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// A record as the listing shows it: the position's digits without leading
// zeros, a dash, the value in decimal.
std::string listed(std::uint64_t position, unsigned value) {
  std::string digits = record(position, value).substr(1, 7);
  digits.erase(0, digits.find_first_not_of('0'));
  return digits + "-" + std::to_string(value);
}

// Off a terminal the final report is text for a script: one line a text,
// no box or track, a name however long whole, the listing on one line.
TEST_F(OptionsE2E, OffATerminalTheReportIsLinesOfText) {
  std::vector<Difference> differences;
  std::string listing;
  for (unsigned i = 0; i < 16; ++i) {
    differences.push_back({1000 + 7 * i, static_cast<unsigned char>('a' + i)});
    listing += (i == 0 ? "" : "-") + listed(1000 + 7 * i, 'a' + i);
  }
  write_pair(5000, differences);
  const std::string long_name = std::string(150, 'c') + ".cod";
  const PlainResult saved = plain({"-s", "A.BIN", "B.BIN", long_name});
  ASSERT_EQ(saved.status, ExitStatus::exited(0)) << saved.err;
  EXPECT_EQ(lines_of(saved.out),
            (std::vector<std::string>{"Dolvane - Confronto file", "100%", "Differenze trovate finora: 16",
                                      "I file sono diversi! Differenze:16", "Codice salvato nel file: " + long_name}));
  EXPECT_EQ(saved.err, "");

  const PlainResult printed = plain({"-s", "A.BIN", "B.BIN"});
  ASSERT_EQ(printed.status, ExitStatus::exited(0)) << printed.err;
  ASSERT_GT(listing.size(), 80u);
  EXPECT_EQ(lines_of(printed.out),
            (std::vector<std::string>{"Dolvane - Confronto file", "100%", "Differenze trovate finora: 16",
                                      "I file sono diversi! Differenze:16", "Codice di correzione:", listing}));
  for (const PlainResult* r : {&saved, &printed}) {
    EXPECT_EQ(r->out.find("\u2588"), std::string::npos) << "no track in a script's output";
  }
}

// Every early end says why on standard error, also where standard output
// goes nowhere, and ends with status 1 (2 with --esito); a run that ends
// well says nothing there.
TEST_F(OptionsE2E, EveryEarlyEndIsSaidOnStandardError) {
  write_pair(3000, {{7, 'x'}});
  dir_.write("CORTO", "x");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
    int with_esito = 2;
  } cases[] = {
      {"FirstMissing", {"x", "/nonexistent", "c"},
       "pelvaro: Errore nel nome del primo file.\npelvaro: Probabilmente non esiste.\n"},
      {"SecondMissing", {"A.BIN", "MANCA", "c"},
       "pelvaro: Errore nel nome del secondo file.\npelvaro: Probabilmente non esiste.\n"},
      {"SizesDiffer", {"A.BIN", "CORTO", "c"},
       "pelvaro: I file hanno grandezze diverse!\npelvaro: 'A.BIN' -> 3000 Byte\npelvaro: 'CORTO' -> 1 Byte\n", 1},
      {"NoNames", {}, "pelvaro: Non mi hai detto tutto...\n"},
      {"CodeFileNotCreated", {"A.BIN", "B.BIN", "manca/c"},
       "pelvaro: Impossibile creare il file del codice 'manca/c'.\npelvaro: Motivo: non esiste.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool esito : {false, true}) {
      std::vector<std::string> args = {"-s"};
      if (esito) args.push_back("-e");
      args.insert(args.end(), c.args.begin(), c.args.end());
      PlainOptions options;
      options.argv = command(args);
      options.cwd = dir_.path();
      options.stdin_file = "/dev/null";
      options.stdout_file = "/dev/null";
      const PlainResult r = run_plain(options);
      EXPECT_EQ(r.status, ExitStatus::exited(esito ? c.with_esito : 1));
      EXPECT_EQ(r.err, c.err);
    }
  }
  EXPECT_EQ(read_file(dir_.file("c")), "") << "made at the start, as ever, and left empty";
  // A name past the right edge of the screen comes whole, on both streams.
  const std::string far = std::string(120, 'd') + "/c";
  const std::string line = "Impossibile creare il file del codice '" + far + "'.";
  const PlainResult long_name = plain({"-s", "A.BIN", "B.BIN", far});
  EXPECT_EQ(long_name.status, ExitStatus::exited(1));
  EXPECT_EQ(long_name.err, "pelvaro: " + line + "\npelvaro: Motivo: non esiste.\n");
  EXPECT_EQ(long_name.out, line + "\nMotivo: non esiste.\n");
  const PlainResult fine = plain({"-s", "A.BIN", "B.BIN", "C"});
  EXPECT_EQ(fine.status, ExitStatus::exited(0));
  EXPECT_EQ(fine.err, "");
}

// With options, a fourth name is a script's mistake (an unquoted name that
// split), not print mode: nothing is compared or written. Without options,
// four names are print mode as they always were.
TEST_F(OptionsE2E, WithOptionsMoreThanThreeNamesIsAUsageError) {
  write_pair(3000, {{7, 'x'}});
  const std::string err =
      "pelvaro: troppi nomi (4): con le opzioni ne vanno al massimo tre, PRIMO SECONDO [CODICE]\n"
      "Prova 'pelvaro --help'.\n";
  const PlainResult with_esito = plain({"--senza-fermate", "--esito", "A.BIN", "B.BIN", "my", "code"});
  EXPECT_EQ(with_esito.status, ExitStatus::exited(2));
  EXPECT_EQ(with_esito.err, err);
  EXPECT_EQ(with_esito.out, "");
  const PlainResult without = plain({"A.BIN", "B.BIN", "my", "code", "-s"});
  EXPECT_EQ(without.status, ExitStatus::exited(1));
  EXPECT_EQ(without.err, err);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("my")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("code")));
  // No option: print mode, no question, the listing. Keys typed ahead are
  // read one a pass: six go before the stop at 7, the seventh answers it.
  dir_.write("KEYS", "xxxxxxq");
  const PlainResult print = plain({"A.BIN", "B.BIN", "my", "code"}, dir_.file("KEYS"));
  EXPECT_NE(print.out.find("Codice di correzione:\n7-120\n"), std::string::npos) << print.out << print.err;
  EXPECT_EQ(print.out.find("Lo stampo a video"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("my")));
}

// -q: nothing on standard output, the status alone (cmp -s's, with or
// without --esito), the code written as ever; an early end's message on
// standard error still.
TEST_F(OptionsE2E, QuietGivesTheStatusAlone) {
  dir_.write("CORTO", "x");
  const struct {
    const char* name;
    std::vector<Difference> differences;
    std::vector<std::string> names;
    int status;
    std::string err;
  } cases[] = {
      {"Equal", {}, {"A.BIN", "B.BIN", "C"}, 0, ""},
      {"Different", {{9, 'q'}, {2999, 'r'}}, {"A.BIN", "B.BIN", "C"}, 1, ""},
      {"DifferentPrintMode", {{9, 'q'}}, {"A.BIN", "B.BIN"}, 1, ""},
      {"SizesDiffer", {}, {"A.BIN", "CORTO", "C"}, 1,
       "pelvaro: I file hanno grandezze diverse!\npelvaro: 'A.BIN' -> 3000 Byte\npelvaro: 'CORTO' -> 1 Byte\n"},
      {"Missing", {}, {"A.BIN", "MANCA", "C"}, 2,
       "pelvaro: Errore nel nome del secondo file.\npelvaro: Probabilmente non esiste.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_pair(3000, c.differences);
    for (const char* option : {"-qe", "--silenzioso", "-q"}) {
      SCOPED_TRACE(option);
      std::filesystem::remove(dir_.file("C"));
      std::vector<std::string> args = {option};
      args.insert(args.end(), c.names.begin(), c.names.end());
      const PlainResult r = plain(args);
      EXPECT_EQ(r.status, ExitStatus::exited(c.status));
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
    }
  }
  EXPECT_EQ(read_file(dir_.file("C")), "") << "the last case's code file stays empty";
  write_pair(3000, {{9, 'q'}});
  EXPECT_EQ(plain({"-q", "A.BIN", "B.BIN", "C"}).status, ExitStatus::exited(1));
  EXPECT_EQ(read_file(dir_.file("C")), code_block({record(9, 'q')}) + "\xFE");
  // A usage mistake is trouble, as with --esito.
  EXPECT_EQ(plain({"-q", "-x", "A.BIN", "B.BIN"}).status, ExitStatus::exited(2));

  // On a terminal too: not one cell drawn, no key read.
  PtySession s(pelvaro_session(dir_.path(), {"-q", "-e", "A.BIN", "B.BIN", "C"}));
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(1));
  EXPECT_EQ(s.output(), "");
  expect_mode_restored(s);
}

// --progresso: one line of progress on standard error, rewritten in place,
// ended by a line feed at the end; the report on standard output as lines.
TEST_F(OptionsE2E, TheProgressLineGoesToStandardError) {
  write_pair(200000, {{10, 'a'}, {150000, 'b'}, {199999, 'c'}});
  const PlainResult r = plain({"--progresso", "-s", "A.BIN", "B.BIN", "C"});
  ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
  ASSERT_TRUE(r.err.starts_with("\r")) << r.err;
  ASSERT_TRUE(r.err.ends_with("\n")) << r.err;
  EXPECT_EQ(r.err.substr(r.err.rfind('\r') + 1), "100%  Differenze trovate finora: 3\n");
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{"Dolvane - Confronto file", "100%", "Differenze trovate finora: 3",
                                      "I file sono diversi! Differenze:3", "Codice salvato nel file: C"}));
  // A run that ends before its progress has no line to end: its message alone.
  const PlainResult missing = plain({"--progresso", "-s", "A.BIN", "MANCA", "C"});
  EXPECT_EQ(missing.status, ExitStatus::exited(1));
  EXPECT_EQ(missing.err, "pelvaro: Errore nel nome del secondo file.\npelvaro: Probabilmente non esiste.\n");
}

// With the standard error a terminal and the standard output a file, the
// line stands on the terminal instead of the screen, and a stop's question
// comes as a line of its own, answered as ever.
TEST_F(OptionsE2E, TheProgressLineOnATerminalAsksAtAStop) {
  write_pair(100000, {{50000, 'z'}});
  SessionOptions options = pelvaro_session(dir_.path(), {"--progresso", "A.BIN", "B.BIN", "C"});
  options.argv.insert(options.argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >REPORT"});
  PtySession s(options);
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find(kQuestion) != std::string::npos; })) << s.screen_text();
  s.send("c");
  ASSERT_EQ(s.wait_exit(), ExitStatus::exited(0)) << s.screen_text();
  const std::string shown = s.screen_text();
  EXPECT_EQ(shown.find("\u2588"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Dolvane - Confronto file\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find(kQuestion + "\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("100%  Differenze trovate finora: 1\n"), std::string::npos) << shown;
  EXPECT_EQ(lines_of(read_file(dir_.file("REPORT"))),
            (std::vector<std::string>{"Dolvane - Confronto file", "100%", "Differenze trovate finora: 1",
                                      "I file sono diversi! Differenze:1", "Codice salvato nel file: C"}));
  EXPECT_EQ(read_file(dir_.file("C")), code_block({record(50000, 'z')}) + "\xFE");
  expect_mode_restored(s);
}

}  // namespace
}  // namespace pelvaro::e2e
