// What is given to be let go in the background: destroyed on another
// thread, one after the other in the order given, all of it by wait().

#include "engine/background_release.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/test_pool.h"

namespace pelvaro::test {
namespace {

struct Registro {
  std::mutex mutex;
  std::vector<int> finiti;
  std::vector<std::thread::id> dove;
};

// Records its end; moved-from ones record nothing.
struct Oggetto {
  Registro* registro;
  int numero;
  Oggetto(Registro& r, int n) : registro(&r), numero(n) {}
  Oggetto(Oggetto&& altro) noexcept : registro(std::exchange(altro.registro, nullptr)), numero(altro.numero) {}
  ~Oggetto() {
    if (registro == nullptr) return;
    std::lock_guard lock(registro->mutex);
    registro->finiti.push_back(numero);
    registro->dove.push_back(std::this_thread::get_id());
  }
};

TEST(BackgroundReleaseTest, EachGoesOnAnotherThreadInTheOrderGiven) {
  Registro registro;
  {
    BackgroundRelease sgombero(test_pool());
    sgombero.wait();  // nothing given yet
    for (int n = 1; n <= 3; ++n) sgombero.release(Oggetto(registro, n));
    sgombero.wait();
    std::lock_guard lock(registro.mutex);
    EXPECT_EQ(registro.finiti, (std::vector<int>{1, 2, 3}));
    for (const auto& id : registro.dove) EXPECT_NE(id, std::this_thread::get_id());
  }
  {
    BackgroundRelease sgombero(test_pool());
    sgombero.release(std::make_unique<Oggetto>(registro, 4));
  }  // its end waits too
  std::lock_guard lock(registro.mutex);
  EXPECT_EQ(registro.finiti, (std::vector<int>{1, 2, 3, 4}));
}

// A buffer given is freed on the pool's thread every time, however the
// two threads run: the job holds the only reference to it, so the caller's
// return from release() can never be where it goes.
TEST(BackgroundReleaseTest, ABufferGivenIsFreedOnThePoolsThreadEveryTime) {
  struct Libera {
    std::thread::id* dove;
    void operator()(std::uint8_t* p) const {
      *dove = std::this_thread::get_id();
      delete[] p;
    }
  };
  for (int volta = 0; volta < 200; ++volta) {
    std::thread::id dove;
    BackgroundRelease sgombero(test_pool());
    sgombero.release(std::unique_ptr<std::uint8_t[], Libera>(new std::uint8_t[1 << 16], Libera{&dove}));
    sgombero.wait();
    ASSERT_NE(dove, std::thread::id{}) << "not freed by wait()";
    ASSERT_NE(dove, std::this_thread::get_id()) << "freed on the caller's thread, at time " << volta;
  }
}

TEST(BackgroundReleaseTest, WithNoThreadToBeHadItGoesAtOnceHere) {
  Registro registro;
  ThreadPool senza_thread(0);
  BackgroundRelease sgombero(senza_thread);
  sgombero.release(Oggetto(registro, 1));
  std::lock_guard lock(registro.mutex);
  EXPECT_EQ(registro.finiti, (std::vector<int>{1}));
  EXPECT_EQ(registro.dove, (std::vector<std::thread::id>{std::this_thread::get_id()}));
}

}  // namespace
}  // namespace pelvaro::test
