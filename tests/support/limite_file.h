#pragma once
// A limit on the size of any file this process writes, for as long as it
// lives: writes past it fail with EFBIG instead of raising SIGXFSZ. It makes
// an ordinary file whose writes fail, which /dev/full cannot be.

#include <sys/resource.h>

#include <csignal>

namespace pelvaro::test {

class LimiteFile {
 public:
  explicit LimiteFile(rlim_t byte) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &prima_) == 0;
    segnale_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit nuovo = prima_;
    nuovo.rlim_cur = byte;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &nuovo) == 0;
  }
  ~LimiteFile() {
    ::setrlimit(RLIMIT_FSIZE, &prima_);
    std::signal(SIGXFSZ, segnale_);
  }
  LimiteFile(const LimiteFile&) = delete;
  LimiteFile& operator=(const LimiteFile&) = delete;

  bool ok() const { return ok_; }

 private:
  rlimit prima_{};
  void (*segnale_)(int) = SIG_DFL;
  bool ok_ = false;
};

}  // namespace pelvaro::test
