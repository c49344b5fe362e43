// Probe: the floor of directory mode. With N threads, compares every
// ordinary file of DIR1 with the same name in DIR2 and creates, in the
// current directory, the one-block code file of an equal pair (the name up
// to its first dot, then "ccc").
//
//   probe_dir THREADS DIR1 DIR2
//
// Exit status 0 when every pair was equal and every code file written.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = 256 * 1024;

std::string code_name(const std::string& entry) {
  const auto dot = entry.find('.');
  return dot == std::string::npos ? entry + ".ccc" : entry.substr(0, dot + 1) + "ccc";
}

// Whole file into buf (grown as needed): false on trouble.
bool slurp(int fd, std::vector<unsigned char>& buf, std::size_t size) {
  buf.resize(size + 1);
  std::size_t done = 0;
  for (;;) {
    const ssize_t r = ::read(fd, buf.data() + done, buf.size() - done);
    if (r < 0) return false;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
    if (done == buf.size()) return false;  // grew
  }
  return done == size;
}

bool one_pair(const std::string& d1, const std::string& d2, const std::string& name,
              std::vector<unsigned char>& x, std::vector<unsigned char>& y) {
  const int a = ::open((d1 + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  const int b = ::open((d2 + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sa {}, sb {};
  bool ok = a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_size == sb.st_size;
  if (ok && static_cast<std::size_t>(sa.st_size) <= kBlock) {
    const auto n = static_cast<std::size_t>(sa.st_size);
    ok = slurp(a, x, n) && slurp(b, y, n) && std::memcmp(x.data(), y.data(), n) == 0;
  } else {
    ok = false;  // the probe is for small files only
  }
  if (a >= 0) ::close(a);
  if (b >= 0) ::close(b);
  if (!ok) return false;
  unsigned char code[361];
  std::memset(code, 0xFF, 360);
  code[360] = 0xFE;
  const int c = ::open(code_name(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (c < 0) return false;
  ok = ::write(c, code, sizeof code) == static_cast<ssize_t>(sizeof code);
  return ::close(c) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: probe_dir THREADS DIR1 DIR2\n");
    return 2;
  }
  const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
  const std::string d1 = argv[2], d2 = argv[3];
  std::vector<std::string> names;
  DIR* d = ::opendir(d1.c_str());
  if (d == nullptr) return 2;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      std::vector<unsigned char> x, y;
      for (std::size_t i; (i = next++) < names.size();)
        if (!one_pair(d1, d2, names[i], x, y)) failed = true;
    });
  for (auto& th : pool) th.join();
  return failed ? 1 : 0;
}
