// pelvaro under a limit of its address space, from too little to load up
// to enough: every run either finishes, or says that memory ran out with
// the status of an early end, and leaves no file half written. Threads that
// cannot be had are done without, in silence.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"
#include "support/formato_codice.h"

namespace pelvaro::e2e {
namespace {

std::vector<std::string> nascosti(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with(".pelvaro-")) out.push_back(n);
  }
  return out;
}

TEST(LimitsE2E, TooLittleMemoryIsSaidAndLosesNoFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtime reserves more address space than any limit here";
#endif
  if (std::getenv("PELVARO_E2E_WRAPPER") != nullptr) GTEST_SKIP() << "a checker needs memory of its own";
  TempDir dir;
  // A pair large enough for the readers, differing every 4 KiB; a directory of them.
  std::string a(8 << 20, 'a'), b = a;
  for (std::size_t i = 0; i < b.size(); i += 4096) b[i] = 'b';
  dir.write("A", a);
  dir.write("B", b);
  std::filesystem::create_directories(dir.file("d1"));
  std::filesystem::create_directories(dir.file("d2"));
  for (int i = 0; i < 20; ++i) {
    dir.write("d1/f" + std::to_string(i) + ".bin", a.substr(0, 1 << 20));
    dir.write("d2/f" + std::to_string(i) + ".bin", b.substr(0, 1 << 20));
  }
  std::filesystem::create_directories(dir.file("out"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"save mode", {"-s", "-e", "../A", "../B", "codice"}},
      {"directory mode", {"-s", "-e", "../d1", "../d2"}},
  };
  const std::string said = "pelvaro: Memoria insufficiente per il confronto.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int refused = 0;
    bool finished = false;
    for (int mib = 4; mib <= 512 && !finished; mib += 4) {
      SCOPED_TRACE("ulimit -v " + std::to_string(mib << 10));
      std::filesystem::remove_all(dir.file("out"));
      std::filesystem::create_directories(dir.file("out"));
      PlainOptions options;
      options.argv = {"/bin/sh", "-c", "ulimit -v " + std::to_string(mib << 10) + "; exec \"$0\" \"$@\""};
      for (const std::string& w : pelvaro_command()) options.argv.push_back(w);
      options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
      options.cwd = dir.file("out");
      options.stdin_file = "/dev/null";
      const PlainResult r = run_plain(options);
      if (r.status == ExitStatus::exited(127) && (r.err.find("error while loading shared libraries") != std::string::npos ||
                                                  r.err.find("cannot allocate TLS data structures") != std::string::npos)) {
        continue;  // the loader's, before the program's first instruction
      }
      ASSERT_TRUE(nascosti(dir.path()).empty()) << "a temporary file left behind";
      if (r.status == ExitStatus::exited(1)) {
        finished = true;  // --esito: they differ
        continue;
      }
      ++refused;
      ASSERT_EQ(r.status, ExitStatus::exited(2)) << r.err;
      ASSERT_TRUE(r.err.find(said) != std::string::npos || r.err == "pelvaro: memoria insufficiente\n") << r.err;
      if (std::string(c.name) == "save mode") {
        ASSERT_TRUE(!std::filesystem::exists(dir.file("out/codice")) || read_file(dir.file("out/codice")).empty())
            << "a code cut short under the code file's name";
      } else {
        for (const auto& e : std::filesystem::directory_iterator(dir.file("out")))
          ASSERT_EQ(std::filesystem::file_size(e.path()) % 360, 0u) << e.path() << " holds part of a block";
      }
    }
    EXPECT_TRUE(finished) << "no limit up to 512 MiB let the run finish";
  }
}

// Inputs past the last position a code can name: compared whole where no
// code is made, and where one is, as far as it reaches, the report saying
// where the code stops; never a code, or an "equal", that claims more.
TEST(LimitsE2E, InputsPastTheCodesReachAreComparedAsFarAsTheCodeGoes) {
  constexpr std::int64_t kUltima = 3521614606207LL;  // 62^7 - 1, the code's last position
  constexpr std::uint64_t kGrandezza = kUltima + 4096;
  TempDir dir;
  // Sparse, with a byte of the first file at each position given (from 1).
  const auto sparso = [&](const std::string& nome, const std::vector<std::int64_t>& posizioni) {
    const int fd = ::open(dir.file(nome).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kGrandezza)), 0) << "no file of 3.2 TiB here";
    for (const std::int64_t p : posizioni) ASSERT_EQ(::pwrite(fd, "x", 1, p - 1), 1);
    ::close(fd);
  };
  sparso("B", {});
  sparso("prima", {100, kUltima + 10});   // within the code's reach, and past it
  sparso("dopo", {kUltima + 10});         // only past it
  const std::string fermo = "Il codice arriva solo a 3521614606207 byte: il resto non ";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    ExitStatus status;
    std::vector<std::string> said;          // in the final report
    std::optional<std::vector<pelvaro::test::Slot>> code;  // the code file's records
  };
  const Case cases[] = {
      {"save mode: the difference within reach", {"-s", "prima", "B", "codice"}, ExitStatus::exited(0),
       {"I file sono diversi! Differenze:1", fermo}, std::vector<pelvaro::test::Slot>{{100, 'x'}}},
      {"save mode: none within reach, so no verdict", {"-s", "-e", "dopo", "B", "codice"}, ExitStatus::exited(2),
       {"Nessuna differenza nei primi 3521614606207 byte.", fermo}, std::vector<pelvaro::test::Slot>{}},
      {"quiet with no code: compared whole", {"-q", "-e", "dopo", "B"}, ExitStatus::exited(1), {}, std::nullopt},
      {"quiet with no code: equal whole", {"-q", "-e", "B", "B"}, ExitStatus::exited(0), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("codice"));
    PlainOptions o;
    o.argv = pelvaro_command();
    o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
    o.cwd = dir.path();
    o.stdin_file = "/dev/null";
    o.limit = std::chrono::milliseconds(120000);
    const PlainResult r = run_plain(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& testo : c.said) EXPECT_NE(r.out.find(testo), std::string::npos) << testo << "\n" << r.out;
    EXPECT_EQ(r.out.find("File uguali"), std::string::npos) << r.out;
    if (c.code) {
      std::ifstream in(dir.file("codice"), std::ios::binary);
      std::stringstream dati;
      dati << in.rdbuf();
      EXPECT_EQ(dati.str(), pelvaro::test::file_codice_di(*c.code));
    }
  }
}

}  // namespace
}  // namespace pelvaro::e2e
