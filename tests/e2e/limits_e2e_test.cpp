// pelvaro under a limit of its address space, from too little to load up
// to enough: every run either finishes, or says that memory ran out with
// the status of an early end, and leaves no file half written. Threads that
// cannot be had are done without, in silence.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_session.h"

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
      if (r.status == ExitStatus::exited(127) && r.err.find("error while loading shared libraries") != std::string::npos) {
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

}  // namespace
}  // namespace pelvaro::e2e
