// A code file's name holds a whole code or nothing: a save killed at any
// moment, or stopped by a full disk, leaves no partial code where a user (or
// pelvaro-applica) would take it for a real one, and no temporary file after
// a signal the program can catch.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

namespace pelvaro::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr size_t kSize = 2 << 20;  // 2 MiB, every byte a difference: a code of 24 MiB

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Two files that differ at every byte.
std::pair<std::string, std::string> all_different(size_t size) {
  std::string a(size, '\0');
  std::string b(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    a[i] = static_cast<char>('a' + i % 26);
    b[i] = static_cast<char>(a[i] ^ 0x20);
  }
  return {a, b};
}

// The whole save-mode code of two files that differ at every byte, built
// from the format alone: blocks of 30 records, the last one filled up, 0xFE.
std::string whole_code(const std::string& first) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  out.reserve((first.size() / 30 + 1) * 360 + 1);
  std::string block;
  for (size_t i = 0; i < first.size(); ++i) {
    std::uint64_t n = i + 1;
    char slot[12];
    slot[0] = '-';
    for (int d = 7; d >= 1; --d) {
      slot[d] = kDigits[n % 62];
      n /= 62;
    }
    const auto v = static_cast<unsigned char>(first[i]);
    slot[8] = '-';
    slot[9] = static_cast<char>('0' + v / 100);
    slot[10] = static_cast<char>('0' + v / 10 % 10);
    slot[11] = static_cast<char>('0' + v % 10);
    block.append(slot, 12);
    if (block.size() == 360) {
      out += block;
      block.clear();
    }
  }
  block.append(360 - block.size(), '\xFF');
  out += block;
  out += '\xFE';
  return out;
}

bool under_checker() { return std::getenv("PELVARO_E2E_WRAPPER") != nullptr; }

// No core files from SIGQUIT in the test's directories.
void no_core_files() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

class KillPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    if (under_checker()) GTEST_SKIP() << "dozens of timed runs under a checker would take minutes";
    no_core_files();
    const auto [a, b] = all_different(kSize);
    write_file(dir_.file("A"), a);
    write_file(dir_.file("B"), b);
    expected_ = whole_code(a);
  }

  // One save-mode run: "q" at the first stop, then the signal after the
  // delay (none: to the end). The time from the "q" to the end.
  std::pair<ExitStatus, Clock::duration> run(int sig, Clock::duration delay) {
    SessionOptions options = pelvaro_session(dir_.path(), {"A", "B", "CS"});
    // A signal that falls in the leak checker's pass at the exit is taken
    // by the checker's own thread, which ends the program with SIGKILL.
    add_asan_option(options.env, "detect_leaks=0");
    PtySession s(options);
    EXPECT_TRUE(wait_for_question(s)) << s.screen_text();
    s.send("q");
    const auto start = Clock::now();
    if (sig != 0) {
      s.pump_for(std::chrono::duration_cast<Timeout>(delay));
      s.signal(sig);
    }
    const ExitStatus status = s.wait_exit(20s);
    return {status, Clock::now() - start};
  }

  // What is left besides the inputs, with any temporary file removed.
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (const std::string& n : names_in(dir_.path())) {
      if (n == "A" || n == "B" || n == "CS") continue;
      out.push_back(n);
      fs::remove(dir_.file(n));
    }
    return out;
  }

  TempDir dir_;
  std::string expected_;
};

TEST_F(KillPoints, TheCodeFileIsWholeOrEmptyAtEveryKill) {
  // The fastest of a few whole runs: on a busy machine one slow run would
  // put the points past the end of the faster ones that follow.
  Clock::duration whole = Clock::duration::max();
  for (int i = 0; i < 3; ++i) {
    const auto [status, took] = run(0, {});
    ASSERT_EQ(status, ExitStatus::exited(0));
    ASSERT_EQ(read_file(dir_.file("CS")), expected_) << "the run to the end wrote the wrong code";
    ASSERT_TRUE(leftovers().empty());
    whole = std::min(whole, took);
  }

  // Every signal the program catches, and SIGKILL, each at its own points,
  // so that together they cover the run from the "q" to the rename.
  const std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                    SIGALRM, SIGUSR1, SIGUSR2, SIGABRT, SIGKILL};
  constexpr int kPointsEach = 3;
  const int points = static_cast<int>(signals.size()) * kPointsEach;
  int cut_short = 0;
  for (int k = 0; k < kPointsEach; ++k) {
    for (size_t i = 0; i < signals.size(); ++i) {
      const int sig = signals[i];
      const int point = k * static_cast<int>(signals.size()) + static_cast<int>(i) + 1;
      const auto delay = whole * point / (points + 1);
      SCOPED_TRACE("signal " + std::to_string(sig) + " after " +
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()) + " ms");
      const auto [ended, took] = run(sig, delay);
      EXPECT_TRUE(ended == ExitStatus::signaled(sig) || ended == ExitStatus::exited(0)) << ended;
      const std::string code = read_file(dir_.file("CS"));
      EXPECT_TRUE(code.empty() || code == expected_)
          << "the code file holds " << code.size() << " bytes of the " << expected_.size() << " of the whole code";
      if (ended == ExitStatus::signaled(sig) && code.empty()) ++cut_short;
      const std::vector<std::string> left = leftovers();
      if (sig == SIGKILL) {
        // Nothing can act on SIGKILL: at most the hidden temporary file stays.
        EXPECT_LE(left.size(), 1u);
        for (const std::string& n : left) EXPECT_EQ(n[0], '.') << n;
      } else {
        EXPECT_TRUE(left.empty()) << left.front() << " was left behind";
      }
      fs::remove(dir_.file("CS"));
    }
  }
  // The points must have fallen inside the save, or the test shows nothing.
  EXPECT_GE(cut_short, points / 2);
}

// The twelve bytes of a record: "-", the position in seven base-62 digits,
// "-", the value in three decimal digits.
std::string slot(std::uint64_t position, unsigned char value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(12, '-');
  for (int d = 7; d >= 1; --d) {
    s[static_cast<size_t>(d)] = kDigits[position % 62];
    position /= 62;
  }
  s[9] = static_cast<char>('0' + value / 100);
  s[10] = static_cast<char>('0' + value / 10 % 10);
  s[11] = static_cast<char>('0' + value % 10);
  return s;
}

// Directory mode killed at every call that changes what is on the disk (the
// kill-point shim preloaded, a write torn in half first): every code file's
// name holds the whole code, or what it held before the run, or nothing if
// it held nothing; a small code never shows under its name half written or
// empty. Pairs compared ahead by threads and on the run's thread alike.
TEST(DirectoryKillPoints, EveryCodeFileIsWholeOrAsItWasAtEveryKill) {
  if (under_checker()) GTEST_SKIP() << "dozens of runs under a checker would take minutes";
  no_core_files();
  TempDir dir;
  fs::create_directories(dir.file("d1"));
  fs::create_directories(dir.file("d2"));
  fs::create_directories(dir.file("cur"));
  std::map<std::string, std::string> whole;  // code file -> its whole code
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(10 + i);
    std::string a(3000, static_cast<char>('a' + i));
    std::string b = a;
    std::string records;
    if (i % 7 == 3) {  // a pair that differs: compared on the run's thread
      for (const size_t p : {size_t{5}, size_t{2999}}) {
        b[p - 1] = 'Z';
        records += slot(p, static_cast<unsigned char>(a[p - 1]));
      }
    }
    write_file(dir.file("d1/" + name + ".bin"), a);
    write_file(dir.file("d2/" + name + ".bin"), b);
    records.append(360 - records.size(), '\xFF');
    whole[name + ".ccc"] = records;
  }
  // Code files of an earlier run, for a pair that differs and an equal one.
  const std::map<std::string, std::string> older = {{"f13.ccc", "ieri"}, {"f20.ccc", "ieri"}};
  const auto fresh = [&] {
    fs::remove_all(dir.file("cur"));
    fs::create_directories(dir.file("cur"));
    for (const auto& [n, bytes] : older) write_file(dir.file("cur/" + n), bytes);
  };
  const auto run = [&](const std::string& setting) {
    PlainOptions options;
    options.argv = pelvaro_command();
    options.argv.insert(options.argv.end(), {"--senza-fermate", dir.file("d1"), dir.file("d2")});
    options.cwd = dir.file("cur");
    options.env = default_environment();
    add_asan_option(options.env, "verify_asan_link_order=0");
    options.env.push_back(std::string("LD_PRELOAD=") + APPLICA_KILL_SHIM);
    options.env.push_back(setting);
    options.stdin_file = "/dev/null";
    return run_plain(options);
  };

  fresh();
  const std::string count_file = dir.file("conta");
  ASSERT_EQ(run("PELVARO_KILL_COUNT=" + count_file).status, ExitStatus::exited(0));
  for (const auto& [n, bytes] : whole) ASSERT_EQ(read_file(dir.file("cur/" + n)), bytes) << n;
  const long calls = std::stol(read_file(count_file));
  ASSERT_GT(calls, 20);

  int killed = 0;
  for (long k = 1; k <= calls; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k));
    fresh();
    const PlainResult r = run("PELVARO_KILL_AT=" + std::to_string(k));
    if (r.status == ExitStatus::signaled(SIGKILL)) ++killed;
    for (const std::string& n : names_in(dir.file("cur"))) {
      if (n[0] == '.') continue;  // a hidden temporary file: only SIGKILL leaves one
      ASSERT_TRUE(whole.count(n)) << n << " is no code file of the run";
      const std::string bytes = read_file(dir.file("cur/" + n));
      const auto before = older.find(n);
      EXPECT_TRUE(bytes == whole[n] || (before != older.end() && bytes == before->second))
          << n << " holds " << bytes.size() << " bytes";
    }
    for (const auto& [n, bytes] : older) EXPECT_TRUE(fs::exists(dir.file("cur/" + n))) << n << " was removed";
  }
  EXPECT_GE(killed, calls / 2) << "the kills must fall inside the run";
}

// A disk that fills up while the code is written: the run says so, and the
// code file's name holds no partial code. The disk is a small tmpfs mounted
// for the run alone, in a mount namespace of its own.
struct FullDiskCase {
  std::string name;
  std::string cwd;                // under the test's directory
  std::vector<std::string> args;  // for pelvaro
  std::string code_name;          // the code file, as the message names it
  int message_row;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The text's lines joined by "; ", the blank ones and trailing blanks left out.
std::string trimmed_lines(const std::string& text) {
  std::string joined;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  return joined;
}

// Why this machine cannot give a run a tmpfs of its own, in the words of
// unshare or mount; empty when it can. A root that is not a mount point (a
// chroot) refuses the namespace's change of propagation, a user without the
// privilege the namespace or the mount.
std::string why_no_private_tmpfs(const std::string& mount_point) {
  PlainOptions probe;
  probe.argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", "mount -t tmpfs -o size=256k tmpfs \"$0\"", mount_point};
  const PlainResult r = run_plain(probe);
  if (r.status == ExitStatus::exited(0)) return "";
  std::ostringstream why;
  why << "no tmpfs can be mounted for the run alone (unshare -m, then mount: " << r.status;
  const std::string said = trimmed_lines(r.err);
  if (!said.empty()) why << ", " << said;
  why << ")";
  return why.str();
}

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, TheRunSaysSoAndLeavesNoPartialCode) {
  const FullDiskCase& c = GetParam();
  if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare is missing";
  TempDir dir;
  fs::create_directory(dir.file("sonda"));
  if (const std::string why = why_no_private_tmpfs(dir.file("sonda")); !why.empty()) GTEST_SKIP() << why;
  const auto [a, b] = all_different(1 << 20);
  for (const char* d : {"d1", "d2", "pieno"}) fs::create_directory(dir.file(d));
  write_file(dir.file("A"), a);
  write_file(dir.file("B"), b);
  write_file(dir.file("d1/a.bin"), a);
  write_file(dir.file("d2/a.bin"), b);

  // Mount, run, then list what the tmpfs holds while it still exists.
  const std::string script =
      "top=$PWD; mount -t tmpfs -o size=256k tmpfs \"$0\" 2>/dev/null || exit 97; cd \"$1\"; shift 2; \"$@\"; "
      "s=$?; ls -A \"$top/pieno\" > \"$top/listing\"; wc -c < \"$top/pieno/" +
      std::string(c.cwd.empty() ? "CS" : "a.ccc") + "\" > \"$top/size\" 2>/dev/null; exit $s";
  SessionOptions options;
  options.argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, dir.file("pieno"), dir.file(c.cwd), "--"};
  for (const std::string& w : pelvaro_command()) options.argv.push_back(w);
  options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
  options.cwd = dir.path();
  PtySession s(options);
  s.wait_until([&] { return !s.running() || s.text_at(8, 3).starts_with(kQuestion); });
  s.send("q");
  const ExitStatus status = s.wait_exit(30s);
  if (status == ExitStatus::exited(97)) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(status, ExitStatus::exited(1)) << s.screen_text();
  EXPECT_EQ(trimmed(s.text_at(c.message_row, 3)), "Impossibile scrivere il file del codice '" + c.code_name + "'.")
      << s.screen_text();
  EXPECT_EQ(trimmed(s.text_at(c.message_row + 1, 3)), "Motivo: spazio esaurito sul disco.") << s.screen_text();
  // No temporary file, and the code file as the start-up left it: empty, or
  // (in directory mode) never made.
  const std::string listing = read_file(dir.file("listing"));
  EXPECT_TRUE(listing == (c.cwd.empty() ? "CS\n" : "") || listing == "a.ccc\n") << listing;
  const std::string size = read_file(dir.file("size"));
  EXPECT_TRUE(size.empty() || size == "0\n") << "the code file holds " << size << " bytes";
  for (const char* input : {"A", "d1/a.bin"}) EXPECT_TRUE(read_file(dir.file(input)) == a) << input;
  for (const char* input : {"B", "d2/a.bin"}) EXPECT_TRUE(read_file(dir.file(input)) == b) << input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDisk,
    ::testing::Values(FullDiskCase{"SaveMode", "", {"A", "B", "pieno/CS"}, "pieno/CS", 11},
                      FullDiskCase{"DirectoryMode", "pieno", {"../d1", "../d2", "x"}, "a.ccc", 9}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return info.param.name; });

// A link another user planted at a code file's name in a shared directory
// (sticky, writable by all, as /tmp is) is never written through: save mode
// refuses the name, directory mode passes it over for another.
TEST(PlantedLinks, NoCodeFileIsWrittenThroughALinkSomebodyElsePlanted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a link that belongs to another user";
  TempDir root;
  for (const char* d : {"shared", "D1", "D2", "elsewhere"}) fs::create_directory(root.file(d));
  fs::permissions(root.file("shared"), fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(root.file("elsewhere"), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                              fs::perms::group_exec | fs::perms::others_exec);
  root.write("elsewhere/victim", "not to be touched");
  root.write("D1/A.BIN", "abcdef");
  root.write("D2/A.BIN", "abXdef");
  for (const char* name : {"A.ccc", "code"}) {
    const std::string link = root.file(std::string("shared/") + name);
    ASSERT_EQ(::symlink(root.file("elsewhere/victim").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  }
  PlainOptions save;
  save.argv = pelvaro_command();
  save.argv.insert(save.argv.end(), {"-s", "../D1/A.BIN", "../D2/A.BIN", "code"});
  save.cwd = root.file("shared");
  save.stdin_file = "/dev/null";
  const PlainResult saved = run_plain(save);
  EXPECT_EQ(saved.status, ExitStatus::exited(1)) << saved.out << saved.err;
  EXPECT_EQ(saved.err,
            "pelvaro: Impossibile creare il file del codice 'code'.\n"
            "pelvaro: Motivo: \xC3\xA8 un collegamento di un altro utente in una directory condivisa.\n");
  EXPECT_EQ(read_file(root.file("elsewhere/victim")), "not to be touched");

  PlainOptions directories = save;
  directories.argv = pelvaro_command();
  directories.argv.insert(directories.argv.end(), {"-s", "../D1", "../D2"});
  const PlainResult compared = run_plain(directories);
  EXPECT_EQ(compared.status, ExitStatus::exited(0)) << compared.out << compared.err;
  EXPECT_EQ(read_file(root.file("elsewhere/victim")), "not to be touched");
  EXPECT_TRUE(fs::is_symlink(root.file("shared/A.ccc"))) << "the link is left as it is";
  EXPECT_EQ(read_file(root.file("shared/A.BIN.ccc")).size(), 360u) << "the code went to the next name";
  EXPECT_NE(compared.out.find("'A.ccc' \xC3\xA8 un collegamento di un altro utente"), std::string::npos) << compared.out;
}

}  // namespace
}  // namespace pelvaro::e2e
