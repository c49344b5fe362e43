// pelvaro-applica's safe apply on real files: the undo code, the check of
// what a target holds already, and a rerun after kill -9 at any point.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

struct Rec {
  std::uint64_t position;  // 1-based
  unsigned char value;
};

// A code file written from the format: slots "-" + seven base-62 digits +
// "-" + three decimal digits, thirty to a 360-byte block, fillers of twelve
// 0xFF, full blocks and a last one (empty after a multiple of 30); the end
// byte 0xFE in save mode, none in directory mode.
std::string code_file(const std::vector<Rec>& records, bool end_byte = true) {
  static const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  for (const Rec& r : records) {
    std::string p(7, '0');
    std::uint64_t v = r.position;
    for (int i = 6; i >= 0; --i, v /= 62) p[static_cast<size_t>(i)] = digits[v % 62];
    out += "-" + p + "-" + std::to_string(1000 + r.value).substr(1);
  }
  out.append(360 - out.size() % 360, '\xFF');  // a last block of fillers only after a multiple of 30
  if (end_byte) out += '\xFE';
  return out;
}

// What an undo code of these positions holds for this target.
std::string undo_of(const std::vector<Rec>& code, const std::string& target) {
  std::vector<Rec> undo;
  for (const Rec& r : code) undo.push_back({r.position, static_cast<unsigned char>(target[r.position - 1])});
  return code_file(undo);
}

std::string applied(std::string target, const std::vector<Rec>& code) {
  for (const Rec& r : code) target[r.position - 1] = static_cast<char>(r.value);
  return target;
}

std::string random_bytes(size_t size, std::mt19937& rng) {
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// Ascending positions in 1..size: clusters of neighbours and lone ones.
std::vector<Rec> random_code(size_t size, size_t count, std::mt19937& rng) {
  std::vector<std::uint64_t> positions;
  while (positions.size() < count) {
    const std::uint64_t at = 1 + rng() % size;
    const size_t run = rng() % 4 == 0 ? 1 + rng() % 40 : 1;
    for (size_t i = 0; i < run && at + i <= size; ++i) positions.push_back(at + i * (1 + rng() % 3));
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<Rec> out;
  for (const std::uint64_t p : positions) {
    if (p <= size) out.push_back({p, static_cast<unsigned char>(rng())});
  }
  return out;
}

// The environment of a run with the kill-point shim preloaded (see
// tests/applica/kill_point_shim.cpp) and one of its settings. The
// sanitizers' runtime would refuse to come after it without being told.
std::vector<std::string> with_shim(const std::string& setting) {
  std::vector<std::string> env = default_environment();
  add_asan_option(env, "verify_asan_link_order=0");
  env.push_back(std::string("LD_PRELOAD=") + APPLICA_KILL_SHIM);
  env.push_back(setting);
  return env;
}

class AnnullaE2E : public ::testing::Test {
 protected:
  PlainResult applica(const std::vector<std::string>& args, std::vector<std::string> env = default_environment()) {
    PlainOptions options;
    options.argv = {PELVARO_APPLICA_BIN};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir_.path();
    options.env = std::move(env);
    return run_plain(options);
  }

  std::string read(const std::string& name) const { return read_file(dir_.file(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_.file(name)); }

  // pelvaro-applica in a terminal of its own, beside the test, its standard
  // error going to err and its standard output to err + ".out".
  SessionOptions beside(const std::vector<std::string>& args, const std::string& err,
                        std::vector<std::string> env = default_environment()) const {
    SessionOptions options;
    options.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERR\" >\"$ERR.out\"", PELVARO_APPLICA_BIN};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir_.path();
    options.env = std::move(env);
    options.env.push_back("ERR=" + err);
    return options;
  }

  // pelvaro-applica held by the shim before a call (PELVARO_HOLD_ON's
  // KIND:N) while `change` is done to the files; its standard error in err.
  ExitStatus applica_held(const std::vector<std::string>& args, const std::string& hold,
                          const std::function<void()>& change, std::string& err) {
    const TempDir aside;
    const std::string fifo = aside.file("hold");
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    std::vector<std::string> env = with_shim("PELVARO_HOLD_ON=" + hold);
    env.push_back("PELVARO_HOLD_FIFO=" + fifo);
    PtySession s(beside(args, aside.file("err"), env));
    // The other end opens only once the program waits on its own.
    UniqueFd end;
    const bool held = s.wait_until([&] {
      end.reset(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      return static_cast<bool>(end);
    });
    EXPECT_TRUE(held) << "the program never reached " << hold;
    if (held) change();
    end.reset();
    const ExitStatus status = s.wait_exit();
    err = read_file(aside.file("err"));
    return status;
  }

  TempDir dir_;
};

TEST_F(AnnullaE2E, ApplyThenUndoGivesTheOriginal) {
  std::mt19937 rng(21);
  struct Case {
    const char* name;
    size_t size;
    size_t count;
    bool end_byte;
  };
  const Case cases[] = {
      {"one record", 1000, 1, true},
      {"thirty: a full block and an empty one", 5000, 30, true},
      {"directory-mode code file", 20000, 75, false},
      {"many, in clusters", 300000, 3000, true},
      {"many, directory mode", 300000, 2000, false},
      {"every byte", 500, 500, true},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
      const std::string original = random_bytes(c.size, rng);
      const std::vector<Rec> code = random_code(c.size, c.count, rng);
      dir_.write("B", original);
      dir_.write("C", code_file(code, c.end_byte));
      std::filesystem::remove(dir_.file("U"));

      PlainResult r = applica({"--annulla", "U", "C", "B"});
      ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(read("B") == applied(original, code)) << "the code was not applied";
      EXPECT_TRUE(read("U") == undo_of(code, original)) << "the undo code is not what the target held";

      r = applica({"U", "B"});
      ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
      EXPECT_TRUE(read("B") == original) << "undo did not give the original back";
    }
  }
}

TEST_F(AnnullaE2E, CodeFilesOfPelvaroBothKinds) {
  std::mt19937 rng(5);
  const std::string first = random_bytes(50000, rng);
  std::string second = first;
  for (size_t p = 17; p < second.size(); p += 1 + rng() % 700) second[p] = static_cast<char>(~second[p]);
  std::filesystem::create_directory(dir_.file("uno"));
  std::filesystem::create_directory(dir_.file("due"));
  dir_.write("A", first);
  dir_.write("B", second);
  dir_.write("uno/dati", first);
  dir_.write("due/dati", second);
  for (const auto& args : {std::vector<std::string>{"A", "B", "C"}, std::vector<std::string>{"uno", "due", "x"}}) {
    PlainOptions options;
    options.argv = {PELVARO_BIN, "--senza-fermate"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir_.path();
    ASSERT_EQ(run_plain(options).status, ExitStatus::exited(0));
  }
  const std::pair<const char*, const char*> pairs[] = {{"C", "B"}, {"dati.ccc", "due/dati"}};
  for (const auto& [code, target] : pairs) {
    SCOPED_TRACE(code);
    PlainResult r = applica({"--annulla", std::string(code) + ".annulla", code, target});
    ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
    EXPECT_TRUE(read(target) == first);
    r = applica({std::string(code) + ".annulla", target});
    ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
    EXPECT_TRUE(read(target) == second);
  }
}

TEST_F(AnnullaE2E, VerificaCountsAndWritesNothing) {
  std::mt19937 rng(8);
  const std::string original = random_bytes(10000, rng);
  std::vector<Rec> code;
  for (std::uint64_t p = 100; p <= 9000; p += 100) {
    code.push_back({p, static_cast<unsigned char>(original[p - 1] ^ 0x55)});
  }
  ASSERT_EQ(code.size(), 90u);
  dir_.write("C", code_file(code));
  std::string partly = original;
  for (size_t i = 0; i < 25; ++i) partly[code[i * 3].position - 1] = static_cast<char>(code[i * 3].value);

  struct Case {
    const char* name;
    std::string target;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"applied", applied(original, code), 0, "B: 90 record gi\xC3\xA0 presenti, 0 da applicare\n", ""},
      {"not applied", original, 1, "B: 0 record gi\xC3\xA0 presenti, 90 da applicare\n", ""},
      {"partly applied", partly, 1, "B: 25 record gi\xC3\xA0 presenti, 65 da applicare\n", ""},
      {"longer: the code still fits", applied(original, code) + "coda", 0,
       "B: 90 record gi\xC3\xA0 presenti, 0 da applicare\n", ""},
      {"shorter than the last position", original.substr(0, 8999), 2, "",
       "pelvaro-applica: C: byte 1068: posizione 9000 oltre la fine del bersaglio (8999 byte)\n"},
      {"empty", "", 2, "", "pelvaro-applica: C: byte 0: posizione 100 oltre la fine del bersaglio (0 byte)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("B", c.target);
    ::chmod(dir_.file("B").c_str(), 0444);
    const PlainResult r = applica({"--verifica", "C", "B"});
    EXPECT_EQ(r.status, ExitStatus::exited(c.status));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(read("B") == c.target);
    ::chmod(dir_.file("B").c_str(), 0644);
  }
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"B", "C"})) << "verifica created a file";
}

TEST_F(AnnullaE2E, VerificaTroubleIsStatusTwo) {
  dir_.write("C", code_file({{5, 1}}));
  dir_.write("B", "0123456789");
  std::string faulty = code_file({{5, 1}});
  faulty[3] = '!';
  dir_.write("F", faulty);
  const std::string hint = "Prova 'pelvaro-applica --help'.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--verifica", "F", "B"}, "pelvaro-applica: F: byte 3: cifra non valida nella posizione\n"},
      {{"--verifica", "C", "manca"}, "pelvaro-applica: manca: non esiste\n"},
      {{"--verifica", "C", "C"}, "pelvaro-applica: C: \xC3\xA8 lo stesso file del codice\n"},
      {{"--verifica", "C"}, "pelvaro-applica: servono due nomi: il file del codice e il file da correggere\n" + hint},
      {{"--verifica", "-x", "C", "B"}, "pelvaro-applica: opzione sconosciuta '-x'\n" + hint},
      {{"--verifica", "--annulla", "U", "C", "B"}, "pelvaro-applica: --verifica non va insieme a --annulla\n" + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const PlainResult r = applica(c.args);
    EXPECT_EQ(r.status, ExitStatus::exited(2));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Without --verifica the same mistakes keep status 1.
  EXPECT_EQ(applica({"-x", "C", "B"}).status, ExitStatus::exited(1));
  EXPECT_EQ(read("B"), "0123456789");
}

// The modification time of a file, to tell whether it was written.
struct timespec mtime_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

TEST_F(AnnullaE2E, AnAppliedCodeIsNotWrittenAgain) {
  dir_.write("C", code_file({{2, 'X'}, {9, 'Y'}}));
  dir_.write("B", "0X234567Y9");
  const struct utimbuf old_times {1000000000, 1000000000};
  ::utime(dir_.file("B").c_str(), &old_times);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"C", "B"}, "B: il codice \xC3\xA8 gi\xC3\xA0 applicato: niente da scrivere\n"},
      {{"--annulla", "U", "C", "B"},
       "B: il codice \xC3\xA8 gi\xC3\xA0 applicato: niente da scrivere; il codice di annullamento non \xC3\xA8 "
       "stato creato\n"},
  };
  for (const auto& [args, out] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const PlainResult r = applica(args);
    EXPECT_EQ(r.status, ExitStatus::exited(0));
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(mtime_of(dir_.file("B")).tv_sec, 1000000000) << "the target was written";
    EXPECT_FALSE(exists("U"));
  }
}

TEST_F(AnnullaE2E, TheUndoCodeIsNeverAFileThatMatters) {
  dir_.write("C", code_file({{2, 'X'}, {9, 'Y'}}));
  dir_.write("B", "0123456789");
  dir_.write("altro", "un file che non c'entra");
  dir_.write("meno", code_file({{2, '1'}}));
  dir_.write("piu", code_file({{2, '1'}, {9, '8'}, {10, '9'}}));
  dir_.write("spostato", code_file({{2, '1'}, {8, '7'}}));
  ASSERT_EQ(::link(dir_.file("B").c_str(), dir_.file("B2").c_str()), 0);
  std::filesystem::create_directory(dir_.file("cartella"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--annulla", "C", "C", "B"}, "pelvaro-applica: C: \xC3\xA8 lo stesso file del codice\n"},
      {{"--annulla", "B", "C", "B"}, "pelvaro-applica: B: \xC3\xA8 lo stesso file del bersaglio\n"},
      {{"--annulla", "B2", "C", "B"}, "pelvaro-applica: B2: \xC3\xA8 lo stesso file del bersaglio\n"},
      {{"--annulla", "./C", "C", "B"}, "pelvaro-applica: ./C: \xC3\xA8 lo stesso file del codice\n"},
      {{"--annulla", "altro", "C", "B"},
       "pelvaro-applica: altro: esiste gi\xC3\xA0 e non \xC3\xA8 il codice di annullamento di questo codice: non "
       "lo sovrascrivo\n"},
      {{"--annulla", "meno", "C", "B"}, "pelvaro-applica: meno: esiste gi\xC3\xA0 e non \xC3\xA8 il codice di "
                                        "annullamento di questo codice: non lo sovrascrivo\n"},
      {{"--annulla", "piu", "C", "B"}, "pelvaro-applica: piu: esiste gi\xC3\xA0 e non \xC3\xA8 il codice di "
                                       "annullamento di questo codice: non lo sovrascrivo\n"},
      {{"--annulla", "spostato", "C", "B"}, "pelvaro-applica: spostato: esiste gi\xC3\xA0 e non \xC3\xA8 il "
                                            "codice di annullamento di questo codice: non lo sovrascrivo\n"},
      {{"--annulla", "cartella", "C", "B"}, "pelvaro-applica: cartella: \xC3\xA8 una directory\n"},
      {{"--annulla", "manca/U", "C", "B"}, "pelvaro-applica: manca/U: creazione non riuscita: non esiste\n"},
      {{"--annulla"}, "pelvaro-applica: --annulla vuole il nome del file di annullamento\n"
                      "Prova 'pelvaro-applica --help'.\n"},
      {{"--annulla", "U", "--annulla", "V", "C", "B"}, "pelvaro-applica: --annulla va dato una volta sola\n"
                                                       "Prova 'pelvaro-applica --help'.\n"},
      {{"--elenca", "--annulla", "U", "C"}, "pelvaro-applica: --elenca non va insieme a --annulla\n"
                                            "Prova 'pelvaro-applica --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const PlainResult r = applica(c.args);
    EXPECT_EQ(r.status, ExitStatus::exited(1));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read("B"), "0123456789");
    EXPECT_EQ(read("altro"), "un file che non c'entra");
  }
  EXPECT_EQ(names_in(dir_.path()),
            (std::vector<std::string>{"B", "B2", "C", "altro", "cartella", "meno", "piu", "spostato"}));

  // The same undo code, but the target holds other bytes than either at a position.
  ASSERT_EQ(applica({"--annulla=U", "C", "B"}).status, ExitStatus::exited(0));
  dir_.write("B", "01234567Z9");
  const PlainResult r = applica({"--annulla", "U", "C", "B"});
  EXPECT_EQ(r.status, ExitStatus::exited(1));
  EXPECT_EQ(r.err,
            "pelvaro-applica: B: in 1 posizione non ha n\xC3\xA9 il byte del codice n\xC3\xA9 quello del codice di "
            "annullamento: non \xC3\xA8 il file da cui fu scritto; niente \xC3\xA8 stato cambiato\n");
  EXPECT_EQ(read("B"), "01234567Z9");
}

// A call that fails: before the undo code is there nothing changes; after,
// the message says how to finish, and the same command does.
TEST_F(AnnullaE2E, AFailedWriteSaysHowToFinish) {
  std::mt19937 rng(12);
  const std::string original = random_bytes(200000, rng);
  std::vector<Rec> code;
  for (std::uint64_t p = 1000; p <= original.size(); p += 20000) {
    code.push_back({p, static_cast<unsigned char>(original[p - 1] ^ 1)});
  }
  const std::string expected = applied(original, code);
  dir_.write("C", code_file(code));
  auto failing_env = [](long call) { return with_shim("PELVARO_FAIL_AT=" + std::to_string(call)); };
  const std::string io = "scrittura non riuscita: errore di ingresso/uscita\n";
  const std::string unchanged = "pelvaro-applica: U: " + io + "pelvaro-applica: B: niente \xC3\xA8 stato cambiato\n";
  const std::string finish = "pelvaro-applica: B: " + io +
                             "Per finire, ripetere lo stesso comando; per tornare al file di prima: "
                             "pelvaro-applica U B\n";
  // The calls of this apply: the undo code's write, its sync, its link,
  // the directory's sync, ten writes of the target, the target's sync.
  struct Case {
    const char* name;
    long call;
    std::string err;
    bool undo_there;
  };
  const Case cases[] = {
      {"the undo code's write", 1, unchanged, false},
      {"its sync", 2, unchanged, false},
      {"its link", 3, unchanged, false},
      {"the directory's sync", 4, unchanged, false},
      {"the first write of the target", 5, finish, true},
      {"a later write of the target", 9, finish, true},
      {"the target's sync", 15, finish, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("B", original);
    std::filesystem::remove(dir_.file("U"));
    PlainResult r = applica({"--annulla", "U", "C", "B"}, failing_env(c.call));
    EXPECT_EQ(r.status, ExitStatus::exited(1));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(exists("U"), c.undo_there);
    if (!c.undo_there) {
      EXPECT_TRUE(read("B") == original);
    }
    const std::vector<std::string> names =
        c.undo_there ? std::vector<std::string>{"B", "C", "U"} : std::vector<std::string>{"B", "C"};
    EXPECT_EQ(names_in(dir_.path()), names) << "a file left behind";
    r = applica({"--annulla", "U", "C", "B"});
    EXPECT_EQ(r.status, ExitStatus::exited(0)) << r.err;
    EXPECT_TRUE(read("B") == expected);
  }
  // Without an undo code the message says how much changed and that the
  // same command finishes; it does. The calls: ten writes, the sync.
  const std::string full = "scrittura non riuscita: spazio esaurito sul disco\n";
  const std::string part = "pelvaro-applica: B: il file \xC3\xA8 stato corretto solo in parte: ";
  const std::string maybe = "pelvaro-applica: B: il file pu\xC3\xB2 essere stato corretto solo in parte: ";
  const std::string when_space =
      "quando sul disco ci sar\xC3\xA0 spazio, lo stesso comando ripetuto completa la correzione\n";
  const std::string when_fixed = "lo stesso comando ripetuto, rimossa la causa dell'errore, completa la correzione\n";
  struct Plain {
    const char* name;
    long call;
    int error;
    std::string err;
    size_t written;  // records in the target after the failure
  };
  std::filesystem::remove(dir_.file("U"));
  const Plain plain[] = {
      {"the first write", 1, EIO, "pelvaro-applica: B: " + io + maybe + when_fixed, 0},
      {"a later write", 2, EIO, "pelvaro-applica: B: " + io + part + when_fixed, 1},
      {"a write on a full disk", 6, ENOSPC, "pelvaro-applica: B: " + full + part + when_space, 5},
      {"the sync on a full disk", 11, ENOSPC, "pelvaro-applica: B: " + full + maybe + when_space, code.size()},
  };
  for (const Plain& c : plain) {
    SCOPED_TRACE(c.name);
    dir_.write("B", original);
    std::vector<std::string> env = failing_env(c.call);
    env.push_back("PELVARO_FAIL_ERRNO=" + std::to_string(c.error));
    PlainResult r = applica({"C", "B"}, env);
    EXPECT_EQ(r.status, ExitStatus::exited(1));
    EXPECT_EQ(r.err, c.err);
    const std::vector<Rec> done(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(c.written));
    EXPECT_TRUE(read("B") == applied(original, done));
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"B", "C"})) << "a file left behind";
    r = applica({"C", "B"});
    EXPECT_EQ(r.status, ExitStatus::exited(0)) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read("B") == expected);
  }
}

// kill -9 at every kind of point of a large apply with --annulla: inside
// the undo code's write, before and after it takes its name, between the
// target's writes (each write torn in half), before the final sync. After
// each, the same command run again must finish the apply, and the undo code
// must give back the original.
TEST_F(AnnullaE2E, ARerunAfterKillNineFinishesTheApply) {
  std::mt19937 rng(77);
  constexpr size_t kSize = 2 << 20;
  const std::string original = random_bytes(kSize, rng);
  const std::vector<Rec> code = random_code(kSize, 10000, rng);
  const std::string expected = applied(original, code);
  const std::string undo = undo_of(code, original);
  dir_.write("C", code_file(code));
  dir_.write("B0", original);

  auto killing_env = [](const std::string& setting) { return with_shim(setting); };
  auto reset = [&] {
    std::filesystem::copy_file(dir_.file("B0"), dir_.file("B"), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(dir_.file("U"));
  };
  const std::vector<std::string> command = {"--annulla", "U", "C", "B"};

  // How many calls that change the disk a whole apply makes.
  reset();
  PlainResult r = applica(command, killing_env("PELVARO_KILL_COUNT=" + dir_.file("conta")));
  ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
  ASSERT_TRUE(read("B") == expected);
  const long calls = std::stol(read("conta"));
  ASSERT_GT(calls, 50) << "not a large apply";

  std::vector<long> points;
  for (long k = 1; k <= 8; ++k) points.push_back(k);
  for (long k = 9; k < calls - 2; k += (calls - 10) / 30 + 1) points.push_back(k);
  for (long k = calls - 2; k <= calls; ++k) points.push_back(k);

  int undo_written = 0;
  for (const long k : points) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(calls));
    reset();
    r = applica(command, killing_env("PELVARO_KILL_AT=" + std::to_string(k)));
    ASSERT_EQ(r.status, ExitStatus::signaled(SIGKILL)) << r.err;
    if (exists("U")) {
      ++undo_written;
      ASSERT_TRUE(read("U") == undo) << "an undo code under its name that is not whole";
    } else {
      ASSERT_TRUE(read("B") == original) << "the target changed before the undo code was there";
    }
    const std::vector<std::string> names =
        exists("U") ? std::vector<std::string>{"B", "B0", "C", "U", "conta"} : std::vector<std::string>{"B", "B0", "C", "conta"};
    EXPECT_EQ(names_in(dir_.path()), names) << "a file left behind";
    const std::string killed = read("B");

    if (k % 7 == 0) {
      // Killed again, in the rerun: nothing is lost either.
      r = applica(command, killing_env("PELVARO_KILL_AT=2"));
      ASSERT_TRUE(r.status == ExitStatus::signaled(SIGKILL) || r.status == ExitStatus::exited(0)) << r.err;
    }
    r = applica(command);
    ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
    ASSERT_TRUE(read("B") == expected) << "the rerun did not finish the apply";
    ASSERT_TRUE(read("U") == undo) << "the rerun changed the undo code";

    // Going back instead works from the killed state and from the finished one.
    r = applica({"U", "B"});
    ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
    ASSERT_TRUE(read("B") == original);
    if (k % 5 == 0) {
      dir_.write("B", killed);
      ASSERT_EQ(applica({"U", "B"}).status, ExitStatus::exited(0));
      ASSERT_TRUE(read("B") == original) << "undo from the killed state";
    }
  }
  EXPECT_GT(undo_written, 25) << "few kill points fell after the undo code was written";
}

// kill -9 at every call that changes the disk in a tree's apply with
// --annulla (each write torn in half first): the undo codes, the undo
// list's lines and their syncs, the directories, the targets' writes. From
// each killed state the same command run again finishes the apply, and the
// undo tree as the kill left it gives the tree back exactly; two names of
// one file (same code) among them.
TEST_F(AnnullaE2E, ATreeApplyKilledAnywhereGoesOnOrGoesBackExactly) {
  if (std::getenv("PELVARO_E2E_WRAPPER") != nullptr) GTEST_SKIP() << "hundreds of runs under a checker";
  namespace fs = std::filesystem;
  std::mt19937 rng(2027);
  struct Voce {
    std::string path;
    std::string original;
    std::vector<Rec> code;
  };
  // In the list's order; h1 and h2 are one file.
  std::vector<Voce> voci = {{"a/b/f", "", {}}, {"g", "", {}}, {"h1", "", {}}, {"h2", "", {}}};
  for (Voce& v : voci) {
    v.original = random_bytes(150000, rng);
    v.code = random_code(v.original.size(), 1500, rng);
  }
  voci[3].original = voci[2].original;
  voci[3].code = voci[2].code;
  fs::create_directories(dir_.file("C/a/b"));
  std::string elenco;
  for (const Voce& v : voci) {
    elenco += "diverso " + v.path + " " + std::to_string(v.code.size()) + "\n";
    dir_.write("C/" + v.path + ".ccc", code_file(v.code, false));
  }
  dir_.write("C/ELENCO", elenco);

  auto reset = [&] {
    fs::remove_all(dir_.file("T"));
    fs::remove_all(dir_.file("U"));
    fs::create_directories(dir_.file("T/a/b"));
    for (size_t i = 0; i < 3; ++i) dir_.write("T/" + voci[i].path, voci[i].original);
    fs::create_hard_link(dir_.file("T/h1"), dir_.file("T/h2"));
  };
  // The tree's files, and whether h1 and h2 are still one file.
  auto tree = [&] {
    std::vector<std::string> out;
    for (const Voce& v : voci) out.push_back(read(("T/" + v.path).c_str()));
    out.push_back(fs::equivalent(dir_.file("T/h1"), dir_.file("T/h2")) ? "one file" : "two files");
    return out;
  };
  reset();
  const std::vector<std::string> original = tree();
  std::vector<std::string> expected;
  for (const Voce& v : voci) expected.push_back(applied(v.original, v.code));
  expected.push_back("one file");

  // From the list's last line to its first; h1, one file with h2, is found
  // applied already and needs no undo.
  std::string undo_list;
  for (const size_t i : {3, 1, 0}) {
    undo_list += "diverso " + voci[i].path + " " + std::to_string(voci[i].code.size()) + "\n";
  }
  const std::vector<std::string> command = {"--albero", "--annulla", "U", "C", "T"};
  const std::vector<std::string> undo = {"--albero", "U", "T"};
  PlainResult r = applica(command, with_shim("PELVARO_KILL_COUNT=" + dir_.file("conta")));
  ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
  ASSERT_TRUE(tree() == expected);
  const long calls = std::stol(read("conta"));
  ASSERT_GT(calls, 30) << "not a large apply";

  int with_list = 0;
  for (long k = 1; k <= calls; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(calls));
    // Both ways from every kill point of the first file applied, which
    // meets every kind of call; after that one way or the other in turn.
    for (const bool on : {true, false}) {
      if (k > calls / 3 && on != (k % 2 == 0)) continue;
      SCOPED_TRACE(on ? "going on" : "going back");
      reset();
      r = applica(command, with_shim("PELVARO_KILL_AT=" + std::to_string(k)));
      ASSERT_EQ(r.status, ExitStatus::signaled(SIGKILL)) << r.err;
      if (on) {
        r = applica(command);
        ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
        ASSERT_TRUE(tree() == expected) << "the rerun did not finish the apply";
        ASSERT_EQ(read("U/ELENCO"), undo_list) << "each file once, in the order applied";
      } else if (!exists("U/ELENCO")) {
        ASSERT_TRUE(tree() == original) << "a file changed before the undo list was there";
        continue;
      } else {
        ++with_list;
      }
      r = applica(undo);
      ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
      ASSERT_TRUE(tree() == original) << "the undo did not give the tree back";
    }
  }
  EXPECT_GT(with_list, calls / 4) << "few kill points fell after the undo list was there";

  // The undo run itself killed anywhere: run again, it gives the tree back.
  auto applied_tree = [&] {
    reset();
    ASSERT_EQ(applica(command).status, ExitStatus::exited(0));
  };
  applied_tree();
  r = applica(undo, with_shim("PELVARO_KILL_COUNT=" + dir_.file("conta")));
  ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
  ASSERT_TRUE(tree() == original);
  const long undo_calls = std::stol(read("conta"));
  for (long k = 1; k <= undo_calls; ++k) {
    SCOPED_TRACE("the undo killed at call " + std::to_string(k) + " of " + std::to_string(undo_calls));
    applied_tree();
    r = applica(undo, with_shim("PELVARO_KILL_AT=" + std::to_string(k)));
    ASSERT_EQ(r.status, ExitStatus::signaled(SIGKILL)) << r.err;
    r = applica(undo);
    ASSERT_EQ(r.status, ExitStatus::exited(0)) << r.err;
    ASSERT_TRUE(tree() == original) << "the undo run again did not give the tree back";
  }
}

// The code file rewritten in place while an apply runs, as `dd conv=notrunc`
// of a sound block of other positions would: before the write pass has
// read a byte of it (held at the undo code's link), and once the first
// piece is being written (held at the first write of the target), in the
// third piece. What is applied is what was checked, the rest refused; the
// undo code gives the file of before back, and without one the same
// command run again checks the new code and applies it.
TEST_F(AnnullaE2E, ACodeRewrittenWhileAppliedIsRefusedWhereItChanged) {
  std::mt19937 rng(31);
  constexpr size_t kSize = 3 << 20;
  const std::string original = random_bytes(kSize, rng);
  std::vector<Rec> code;  // 70,000 records, 840,000 bytes: four pieces of 256 KiB
  for (std::uint64_t p = 1; code.size() < 70000; p += 40) {
    code.push_back({p, static_cast<unsigned char>(original[p - 1] ^ 0x41)});
  }
  // The same code with the thirty positions of block `block` one byte on:
  // a sound code still, of positions the check never saw.
  auto moved = [&code](size_t block) {
    std::vector<Rec> other = code;
    for (size_t i = 30 * block; i < 30 * block + 30; ++i) ++other[i].position;
    return other;
  };
  constexpr size_t kThirdPiece = 2 * 262144 / 360 + 1;  // the first block wholly in it
  auto dd_block = [this](const std::vector<Rec>& from, size_t block) {
    const std::string bytes = code_file(from).substr(360 * block, 360);
    const int fd = ::open(dir_.file("C").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(360 * block)), 360);
    ::close(fd);
  };
  const std::string changed = "pelvaro-applica: C: il file \xC3\xA8 cambiato dopo il controllo: lo stesso comando "
                              "ripetuto lo controlla di nuovo\n";
  const std::string in_part = "pelvaro-applica: B: il file \xC3\xA8 stato corretto solo in parte: i record del "
                              "codice cambiato non sono stati applicati\n";
  struct Case {
    const char* name;
    bool undo;
    std::string hold;
    size_t block;  // rewritten
    std::string err;
    bool unchanged;  // nothing reached the target
  };
  const Case cases[] = {
      {"before the write pass, at the start", true, "linkat:1", 0,
       changed + "pelvaro-applica: B: niente \xC3\xA8 stato cambiato\n", true},
      {"during the write pass, the third piece", true, "pwrite:1", kThirdPiece,
       changed + in_part + "Per tornare al file di prima: pelvaro-applica U B\n", false},
      {"during the write pass, no undo code", false, "pwrite:1", kThirdPiece, changed + in_part, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("B", original);
    dir_.write("C", code_file(code));
    std::filesystem::remove(dir_.file("U"));
    const std::vector<Rec> other = moved(c.block);
    std::vector<std::string> args = {"C", "B"};
    if (c.undo) args.insert(args.begin(), {"--annulla", "U"});
    std::string err;
    EXPECT_EQ(applica_held(args, c.hold, [&] { dd_block(other, c.block); }, err), ExitStatus::exited(1));
    EXPECT_EQ(err, c.err);

    // Only positions of the code as checked, and none of the block that changed.
    const std::string after = read("B");
    ASSERT_EQ(after.size(), original.size());
    std::string allowed = original;  // the code's positions marked
    for (const Rec& r : code) allowed[r.position - 1] = static_cast<char>(r.value);
    size_t written = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      if (after[i] == original[i]) continue;
      ++written;
      ASSERT_EQ(after[i], allowed[i]) << "byte " << i + 1 << " is no byte of the code as it was checked";
    }
    for (size_t i = 30 * c.block; i < 30 * c.block + 30; ++i) {
      ASSERT_EQ(after[code[i].position - 1], original[code[i].position - 1]) << "a record of the changed block";
    }
    EXPECT_EQ(written == 0, c.unchanged) << written << " bytes written";

    if (c.undo) {
      EXPECT_TRUE(read("U") == undo_of(code, original)) << "the undo code is not of the code checked";
      const PlainResult r = applica({"U", "B"});
      EXPECT_EQ(r.status, ExitStatus::exited(0)) << r.err;
      EXPECT_TRUE(read("B") == original) << "the undo code does not give the file of before back";
    } else {
      const PlainResult r = applica({"C", "B"});
      EXPECT_EQ(r.status, ExitStatus::exited(0)) << r.err;
      EXPECT_TRUE(read("B") == applied(original, other)) << "the rerun did not apply the new code";
    }
  }
}

const std::string kWaits = "pelvaro-applica: B: un altro processo lo tiene bloccato: aspetto che lo liberi\n";

// A target that another process holds locked, here the test itself with
// flock(2) as an apply does: an apply, an undo and a verifica wait for it
// with a line that says so, write nothing meanwhile and go on once it is
// free; with --subito they end at once; a verifica does not wait for
// another verifica's shared lock.
TEST_F(AnnullaE2E, ALockedTargetIsWaitedForOrRefusedAtOnce) {
  std::mt19937 rng(41);
  const std::string original = random_bytes(100000, rng);
  const std::vector<Rec> code = random_code(original.size(), 500, rng);
  const std::string patched = applied(original, code);
  dir_.write("C", code_file(code));
  dir_.write("U0", undo_of(code, original));
  const std::string refused = "pelvaro-applica: B: un altro processo lo tiene bloccato: con --subito non aspetto\n";
  struct Case {
    const char* name;
    std::string start;  // the target before the run
    int lock;           // held by the test
    std::vector<std::string> args;
    bool waits;
    int status;
    std::string err;
    std::string end;  // the target after it
  };
  const Case cases[] = {
      {"an apply waits for an apply", original, LOCK_EX, {"--annulla", "U", "C", "B"}, true, 0, kWaits, patched},
      {"an undo waits for a verifica", patched, LOCK_SH, {"U0", "B"}, true, 0, kWaits, original},
      {"a verifica waits for an apply", original, LOCK_EX, {"--verifica", "C", "B"}, true, 1, kWaits, original},
      {"an apply with --subito", original, LOCK_EX, {"--subito", "C", "B"}, false, 1, refused, original},
      {"an apply with --subito, beside a verifica", original, LOCK_SH, {"--subito", "C", "B"}, false, 1, refused,
       original},
      {"a verifica with --subito", original, LOCK_EX, {"--subito", "--verifica", "C", "B"}, false, 2, refused,
       original},
      {"a verifica beside a verifica", original, LOCK_SH, {"--subito", "--verifica", "C", "B"}, false, 1, "",
       original},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("B", c.start);
    std::filesystem::remove(dir_.file("U"));
    UniqueFd held(::open(dir_.file("B").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(::flock(held.get(), c.lock), 0);
    if (!c.waits) {
      const PlainResult r = applica(c.args);
      EXPECT_EQ(r.status, ExitStatus::exited(c.status));
      EXPECT_EQ(r.err, c.err);
      EXPECT_TRUE(read("B") == c.end);
      EXPECT_FALSE(exists("U"));
      continue;
    }
    const TempDir aside;
    PtySession s(beside(c.args, aside.file("err")));
    ASSERT_TRUE(s.wait_until([&] { return read_file(aside.file("err")) == c.err; })) << read_file(aside.file("err"));
    EXPECT_TRUE(s.running()) << "it did not wait";
    EXPECT_TRUE(read("B") == c.start) << "written to while another process held it locked";
    EXPECT_FALSE(exists("U")) << "the undo code begun before the lock was had";
    held.reset();
    EXPECT_EQ(s.wait_exit(), ExitStatus::exited(c.status));
    EXPECT_EQ(read_file(aside.file("err")), c.err);
    EXPECT_TRUE(read("B") == c.end);
  }
}

// Two applies of one code on one target, the second started while the
// first is held before its first write: the second waits for the first to
// end, then finds the code applied; it writes no undo code that would hold
// bytes the first had patched.
TEST_F(AnnullaE2E, ASecondApplyWaitsForTheFirst) {
  std::mt19937 rng(43);
  const std::string original = random_bytes(200000, rng);
  const std::vector<Rec> code = random_code(original.size(), 3000, rng);
  dir_.write("B", original);
  dir_.write("C", code_file(code));
  const TempDir aside;
  std::optional<PtySession> second;
  std::string err;
  const ExitStatus first = applica_held({"--annulla", "U1", "C", "B"}, "pwrite:1", [&] {
    second.emplace(beside({"--annulla", "U2", "C", "B"}, aside.file("err")));
    EXPECT_TRUE(second->wait_until([&] { return read_file(aside.file("err")) == kWaits; }))
        << read_file(aside.file("err"));
    EXPECT_TRUE(second->running());
  }, err);
  EXPECT_EQ(first, ExitStatus::exited(0));
  EXPECT_EQ(err, "");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->wait_exit(), ExitStatus::exited(0));
  EXPECT_EQ(read_file(aside.file("err")), kWaits);
  EXPECT_EQ(read_file(aside.file("err.out")),
            "B: il codice \xC3\xA8 gi\xC3\xA0 applicato: niente da scrivere; il codice di annullamento non \xC3\xA8 "
            "stato creato\n");
  EXPECT_TRUE(read("B") == applied(original, code));
  EXPECT_TRUE(read("U1") == undo_of(code, original));
  EXPECT_FALSE(exists("U2"));
  EXPECT_EQ(applica({"U1", "B"}).status, ExitStatus::exited(0));
  EXPECT_TRUE(read("B") == original);
}

}  // namespace
}  // namespace pelvaro::e2e
