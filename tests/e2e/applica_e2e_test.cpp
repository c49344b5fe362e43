// The companion program on real files: a code file saved by pelvaro, put
// into the second file, makes it the first again; a code file with a fault
// changes nothing; the listing; the per-file code files of directory mode.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

// A file that cannot be opened reads as an empty string, not as an error, so a comparison with
// non-empty content also catches a missing file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the low 8 bits of each draw. The generator comes in by reference, so successive calls
// continue one sequence, and a fixed seed gives the same files on each run.
std::string random_bytes(size_t size, std::mt19937& rng) {
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

// first with the byte at each 1-based position changed.
std::string with_differences(std::string first, const std::vector<size_t>& positions) {
  // The mask 1 + p % 255 lies between 1 and 255 and is never 0, so the byte really changes: p =
  // 254 gives 255, p = 255 gives 1. Positions must lie within 1..size; one listed twice would be
  // flipped back by the second XOR.
  for (size_t p : positions) first[p - 1] = static_cast<char>(first[p - 1] ^ (1 + p % 255));
  return first;
}

// Neither part is padded here. Seven digits and a three-digit value give the 12 bytes of one slot:
// 1 + 7 + 1 + 3.
std::string record_slot(const std::string& digits, const std::string& value) {
  return "-" + digits + "-" + value;
}

// gtest builds a new fixture for each test, so the tests share neither directory nor files. Both
// programs run inside dir_, which is why the tests can pass bare names such as "C" and expect the
// same bare names in the messages.
class ApplicaE2E : public ::testing::Test {
 protected:
  // pelvaro in save mode, every difference recorded without a stop.
  void save_code(const std::string& first, const std::string& second, const std::string& code) {
    PlainOptions options;
    options.argv = {PELVARO_BIN, "--senza-fermate", first, second, code};
    options.cwd = dir_.path();
    const PlainResult r = run_plain(options);
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper; the
    // calling test goes on from its next line.
    ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.out << r.err;
  }

  // Leaves the status unchecked, since many callers expect a refusal.
  PlainResult applica(const std::vector<std::string>& args) {
    PlainOptions options;
    options.argv = {PELVARO_APPLICA_BIN};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir_.path();
    return run_plain(options);
  }

  // A pair A, B differing at the given positions, and its code file C.
  void make_pair(size_t size, const std::vector<size_t>& positions, unsigned seed) {
    // The same size, positions and seed rebuild the same pair. Both files have to be on disk
    // before save_code compares them. A second call in one test overwrites A, B and C and replaces
    // first_.
    std::mt19937 rng(seed);
    first_ = random_bytes(size, rng);
    dir_.write("A", first_);
    dir_.write("B", with_differences(first_, positions));
    save_code("A", "B", "C");
  }

  TempDir dir_;
  // The content of A from the last make_pair, kept in memory as the expected result; empty in
  // tests that do not call it.
  std::string first_;
};

// The end is included when a step lands on it: every(7, 2807, 100) gives 29 positions, 7 to 2807.
// The step must not be 0, or the loop would not end.
std::vector<size_t> every(size_t from, size_t to, size_t step) {
  std::vector<size_t> out;
  for (size_t p = from; p <= to; p += step) out.push_back(p);
  return out;
}

TEST_F(ApplicaE2E, RoundTripMakesTheSecondFileTheFirst) {
  struct Case {
    const char* name;
    size_t size;
    std::vector<size_t> positions;
  };
  std::mt19937 rng(11);
  std::vector<size_t> scattered;
  // Each gap is between 1 and 20000, so the positions rise strictly and none repeats.
  for (size_t p = 1; p <= 400000; p += 1 + rng() % 20000) scattered.push_back(p);
  // A block holds 30 slots of 12 bytes, 360 in all, so the counts 0, 29, 30 and 61 test an empty
  // code, a block one short of full, one exactly full, and a third block holding a single record.
  const Case cases[] = {
      {"no difference", 5000, {}},
      {"first and last byte", 5000, {1, 5000}},
      {"29 differences", 3000, every(7, 7 + 28 * 100, 100)},
      {"30 differences: a full block and an empty one", 3000, every(1, 30, 1)},
      {"61 differences", 3000, every(2, 2 + 60 * 40, 40)},
      {"every byte", 700, every(1, 700, 1)},
      {"dense runs and far apart", 400000, [] {
         // The three runs are joined in ascending order: 10 to 2000 without a gap, then 70000,
         // 135536, 201072 and 266608, then every third byte from 399000 to 399999.
         std::vector<size_t> v = every(10, 2000, 1);
         for (size_t p : every(70000, 330000, 65536)) v.push_back(p);
         for (size_t p : every(399000, 400000, 3)) v.push_back(p);
         return v;
       }()},
      {"close enough for one run, longer than a window", 300000, every(3, 300000, 4000)},
      {"scattered", 400000, scattered},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_pair(c.size, c.positions, seed++);
    const PlainResult r = applica({"C", "B"});
    EXPECT_EQ(r.status, ExitStatus::exited(0));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    // Comparing inside EXPECT_TRUE keeps gtest from printing up to 400000 raw bytes on a failure.
    EXPECT_TRUE(read_file(dir_.file("B")) == first_) << "B is not A byte for byte";
  }
}

TEST_F(ApplicaE2E, FaultyCodeLeavesTheTargetUnchanged) {
  // 61 records: two full blocks and one with a single record, then 0xFE.
  make_pair(3000, every(2, 2 + 60 * 40, 40), 5);
  const std::string code = read_file(dir_.file("C"));
  // 61 records take 732 bytes, filled up to three blocks of 360, plus the end byte: 1081. The
  // offsets in the cases below rest on this layout, so another size stops the test here.
  ASSERT_EQ(code.size(), 3u * 360 + 1);
  const std::string target = read_file(dir_.file("B"));

  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // Overwrites with.size() bytes from the 0-based offset and keeps the length, so everything after
  // the change stays where it was.
  auto changed = [&](size_t at, const std::string& with) {
    std::string s = code;
    s.replace(at, with.size(), with);
    return s;
  };
  // Slots 5 and 6 of the second block, swapped: positions out of order.
  const std::string swapped = code.substr(0, 360 + 60) + code.substr(360 + 72, 12) +
                              code.substr(360 + 60, 12) + code.substr(360 + 84);
  // Byte numbers in the messages count from 0, file positions from 1. The last block starts at 720
  // and its first value fills 729 to 731, so 256 is refused at its last digit, 731. A record wrong
  // as a whole is named by its first byte: after the swap, slot 5 holds 1442 and slot 6, at 360 +
  // 72 = 432, holds 1402.
  const Case cases[] = {
      {"bad digit in the last block", changed(723, "!"), "byte 723: cifra non valida nella posizione"},
      {"value 256", changed(729, "256"), "byte 731: valore oltre 255"},
      {"second dash", changed(360 + 8, "+"), "byte 368: manca il '-' tra posizione e valore"},
      {"filler byte", changed(720 + 12 * 5 + 3, std::string(1, '\0')), "byte 783: riempitivo non valido (atteso 0xFF)"},
      {"record after filler", changed(720 + 12 * 2, code.substr(0, 12)),
       "byte 744: record dopo un riempitivo nello stesso blocco"},
      {"end byte inside a block", changed(720 + 12, "\xFE"), "byte 732: byte di fine 0xFE a met\xC3\xA0 blocco"},
      {"bytes after the end byte", code + "x", "byte 1081: dati dopo il byte di fine 0xFE"},
      {"truncated", code.substr(0, 1000), "byte 1000: il file finisce a met\xC3\xA0 blocco"},
      {"positions out of order", swapped, "byte 432: posizione 1402 non successiva alla precedente 1442"},
      {"position 0", changed(360 + 1, "0000000"), "byte 360: posizione 0 (le posizioni partono da 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("C", c.bytes);
    const PlainResult r = applica({"C", "B"});
    EXPECT_EQ(r.status, ExitStatus::exited(1));
    EXPECT_EQ(r.err, "pelvaro-applica: C: " + c.message + "\n");
    // Each fault lies at byte 360 or later, after at least 30 good records, so a program that
    // wrote while still reading would show here. B is not restored between cases.
    EXPECT_TRUE(read_file(dir_.file("B")) == target) << "the target was changed";
  }
}

TEST_F(ApplicaE2E, PositionBeyondTheTargetIsRefused) {
  make_pair(1000, {10, 800}, 3);
  // B now ends one byte before position 800. The record for position 10 still fits, so leaving B
  // untouched means the whole code was checked before any write. The refused record is the second,
  // hence byte 12.
  const std::string shorter = read_file(dir_.file("B")).substr(0, 799);
  dir_.write("B", shorter);
  const PlainResult r = applica({"C", "B"});
  EXPECT_EQ(r.status, ExitStatus::exited(1));
  EXPECT_EQ(r.err, "pelvaro-applica: C: byte 12: posizione 800 oltre la fine del bersaglio (799 byte)\n");
  EXPECT_TRUE(read_file(dir_.file("B")) == shorter);
}

TEST_F(ApplicaE2E, ListsTheRecords) {
  // Digits are base 62, with the letters following 9, so g is 16, i is 18 and d is 13: 16 * 62 + 8
  // = 1000, and 18 * 3844 + 13 * 62 + 2 = 70000. Two slots take 24 bytes, and 336 of filler
  // complete the block.
  const std::string example = record_slot("00000g8", "065") + record_slot("0000id2", "255") +
                              std::string(336, '\xFF') + "\xFE";
  dir_.write("C", example);
  PlainResult r = applica({"--elenca", "C"});
  EXPECT_EQ(r.status, ExitStatus::exited(0));
  EXPECT_EQ(r.out, "1000 65\n70000 255\n");
  EXPECT_EQ(r.err, "");

  // A fault: what came before it is listed, then the fault is reported.
  dir_.write("C", example.substr(0, 300));
  r = applica({"--elenca", "C"});
  EXPECT_EQ(r.status, ExitStatus::exited(1));
  EXPECT_EQ(r.out, "1000 65\n70000 255\n");
  EXPECT_EQ(r.err, "pelvaro-applica: C: byte 300: il file finisce a met\xC3\xA0 blocco\n");
}

TEST_F(ApplicaE2E, AppliesTheCodeFilesOfDirectoryMode) {
  std::filesystem::create_directory(dir_.file("uno"));
  std::filesystem::create_directory(dir_.file("due"));
  std::mt19937 rng(9);
  struct Entry {
    const char* name;
    size_t size;
    std::vector<size_t> positions;
  };
  // More than 30 differences give a code file of several blocks.
  const Entry entries[] = {
      {"alfa.bin", 4000, {1, 62, 3844, 4000}},
      {"beta", 2000, {}},
      {"gamma.dat", 9000, every(5, 8000, 97)},
  };
  for (const Entry& e : entries) {
    const std::string first = random_bytes(e.size, rng);
    dir_.write(std::string("uno/") + e.name, first);
    dir_.write(std::string("due/") + e.name, with_differences(first, e.positions));
  }
  save_code("uno", "due", "codice");
  const std::pair<const char*, const char*> codes[] = {
      {"alfa.ccc", "alfa.bin"}, {"beta.ccc", "beta"}, {"gamma.ccc", "gamma.dat"}};
  // An empty or missing file would pass this check too; the size check after it rules that out.
  EXPECT_EQ(read_file(dir_.file("gamma.ccc")).size() % 360, 0u) << "no end byte in directory mode";
  EXPECT_GT(read_file(dir_.file("gamma.ccc")).size(), 360u);
  for (const auto& [code, name] : codes) {
    SCOPED_TRACE(code);
    const PlainResult r = applica({code, std::string("due/") + name});
    EXPECT_EQ(r.status, ExitStatus::exited(0)) << r.err;
    EXPECT_TRUE(read_file(dir_.file(std::string("due/") + name)) ==
                read_file(dir_.file(std::string("uno/") + name)));
  }
}

TEST_F(ApplicaE2E, CommandLineAndFilesThatCannotBeUsed) {
  // One block of filler and the end byte: a valid code with no records, which can be applied to a
  // target of any length without changing it.
  dir_.write("C", std::string(360, '\xFF') + "\xFE");
  dir_.write("B", "bersaglio");
  std::filesystem::create_directory(dir_.file("cartella"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Follows only mistakes in the command line; errors about a named file come without it.
  const std::string hint = "Prova 'pelvaro-applica --help'.\n";
  const Case cases[] = {
      {{}, "pelvaro-applica: servono due nomi: il file del codice e il file da correggere\n" + hint},
      {{"C"}, "pelvaro-applica: servono due nomi: il file del codice e il file da correggere\n" + hint},
      {{"-x", "C", "B"}, "pelvaro-applica: opzione sconosciuta '-x'\n" + hint},
      {{"--elenca"}, "pelvaro-applica: --elenca vuole un solo file del codice\n" + hint},
      {{"manca", "B"}, "pelvaro-applica: manca: non esiste\n"},
      {{"C", "manca"}, "pelvaro-applica: manca: non esiste\n"},
      {{"C", "cartella"}, "pelvaro-applica: cartella: \xC3\xA8 una directory\n"},
      {{"C", "C"}, "pelvaro-applica: C: \xC3\xA8 lo stesso file del codice\n"},
      {{"--elenca", "manca"}, "pelvaro-applica: manca: non esiste\n"},
      // Control bytes in names reach the terminal as glyphs, never raw.
      {{"x\x1b]0;PWNED\x07y", "B"}, "pelvaro-applica: x\u2190]0;PWNED\u2022y: non esiste\n"},
      // A group of short options: the first letter not known is named.
      {{"-\x1b[2J"}, "pelvaro-applica: opzione sconosciuta '-\u2190'\n" + hint},
      {{"--\x1b[2J"}, "pelvaro-applica: opzione sconosciuta '--\u2190[2J'\n" + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const PlainResult r = applica(c.args);
    EXPECT_EQ(r.status, ExitStatus::exited(1));
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(read_file(dir_.file("B")), "bersaglio");

  // A name that starts with "-" after "--".
  dir_.write("-B", "x");
  // Without "--" the name would be read as an option, as "-x" is above.
  EXPECT_EQ(applica({"--", "C", "-B"}).status, ExitStatus::exited(0));

  PlainResult r = applica({"--help"});
  EXPECT_EQ(r.status, ExitStatus::exited(0));
  EXPECT_TRUE(r.out.starts_with("Uso: pelvaro-applica CODICE BERSAGLIO\n")) << r.out;
  EXPECT_EQ(applica({"-h"}).out, r.out);
  r = applica({"--version"});
  EXPECT_EQ(r.status, ExitStatus::exited(0));
  EXPECT_TRUE(r.out.starts_with("pelvaro-applica ") && r.out.ends_with("\n")) << r.out;
}

// Too little memory (ulimit -v), at every limit from one under which the
// program cannot even be loaded to one under which it finishes: a clear
// message and status 1 (2 with --verifica), and the target as it was;
// never the C++ runtime's text and an abort.
TEST_F(ApplicaE2E, TooLittleMemoryIsSaidAndChangesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtime reserves more address space than any limit here";
#endif
  if (std::getenv("PELVARO_E2E_WRAPPER") != nullptr) GTEST_SKIP() << "a checker needs memory of its own";
  make_pair(400000, every(1, 400000, 13), 17);  // 30,770 records: two pieces of the code file
  const std::string second = read_file(dir_.file("B"));
  struct Case {
    std::vector<std::string> args;
    int refused;  // the status when memory runs out
    std::string err;
    int finished;  // and when it does not
    std::string target;
  };
  // A finished --verifica run ends with 1 here because B still differs from A, so running out of
  // memory needs a status of its own, 2, to be told apart. It leaves B as it was in both outcomes.
  const Case cases[] = {
      {{"C", "B"}, 1, "pelvaro-applica: memoria insufficiente\npelvaro-applica: B: niente \xC3\xA8 stato cambiato\n",
       0, first_},
      {{"--verifica", "C", "B"}, 2, "pelvaro-applica: memoria insufficiente\n", 1, second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    int refused = 0;
    bool finished = false;
    // Climbs from 1 MiB to 64 MiB in steps of 256 KiB and stops at the first limit under which the
    // program finishes.
    for (int kib = 1024; kib <= 65536 && !finished; kib += 256) {
      SCOPED_TRACE("ulimit -v " + std::to_string(kib));
      // A finished run of the first case turns B into A, so the target is put back before each
      // attempt.
      dir_.write("B", second);
      PlainOptions options;
      // The limit set in the shell is inherited through exec. The program's path arrives as $0 and
      // its arguments as "$@", unsplit. Because exec replaces the shell, the status or signal seen
      // below is the program's own.
      options.argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + "; exec \"$0\" \"$@\"",
                      PELVARO_APPLICA_BIN};
      options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
      options.cwd = dir_.path();
      const PlainResult r = run_plain(options);
      // Status 127 alone is not enough: the shell also gives it for a program it cannot find, and
      // that must fail the test, not be skipped.
      if (r.status == ExitStatus::exited(127) &&
          (r.err.find("error while loading shared libraries") != std::string::npos ||
           r.err.find("cannot allocate TLS data structures") != std::string::npos)) {
        continue;  // the loader's, before the program's first instruction
      }
      // The text must match exactly, so an abort with another message, such as one for an uncaught
      // exception, goes on to the checks below and fails.
      if (r.status == ExitStatus::signaled(SIGABRT) &&
          r.err == "terminate called without an active exception\n") {
        continue;  // the C++ runtime's: too little even for its reserve of room to throw in
      }
      if (r.status == ExitStatus::exited(c.finished)) {
        finished = true;
        EXPECT_TRUE(read_file(dir_.file("B")) == c.target);
        continue;
      }
      ++refused;
      // ASSERT stops at the first wrong limit; otherwise one fault could be reported again for up
      // to 253 limits.
      ASSERT_EQ(r.status, ExitStatus::exited(c.refused)) << r.err;
      ASSERT_EQ(r.err, c.err);
      ASSERT_TRUE(read_file(dir_.file("B")) == second) << "the target changed";
    }
    // These two checks keep the sweep from passing without testing anything: one fails if no limit
    // let the program finish, the other if it went straight from not loading to finishing.
    EXPECT_TRUE(finished) << "not even 64 MiB were enough";
    EXPECT_GT(refused, 0) << "no limit fell between the loader's needs and the program's";
  }
}

}  // namespace
}  // namespace pelvaro::e2e
