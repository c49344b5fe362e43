// Pairs compared ahead by a few threads: what counts as found equal, what
// is left to the caller, how far ahead the threads go, and that a caller
// who catches up or stops never waits long nor finds anything left behind.

#include "engine/ahead_comparer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_file_system.h"
#include "support/test_pool.h"

namespace pelvaro::test {
namespace {

using namespace std::chrono_literals;

// Built piece by piece: GCC 12 sees a false overlap in a chain of +.
std::string in(const char* cartella, const std::string& n) {
  std::string r = cartella;
  r += n;
  return r;
}
std::string nome(int i) { return in("f", std::to_string(i)); }

std::vector<std::string> nomi_in(const std::string& cartella) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(cartella)) out.push_back(e.path().filename().string());
  // directory_iterator gives entries in no set order, so they are sorted before a test compares
  // them with a list.
  std::sort(out.begin(), out.end());
  return out;
}

class AheadComparerTest : public ::testing::Test, public FileFinti {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(p("uno").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(p("due").c_str(), 0755), 0);
    // The hook runs on the comparer's threads, hence the lock around aperti_. It records the name
    // without "uno/" and signals, which is how a test learns that a pair has been started.
    file_system.prima = [this](Chiamata chiamata, const std::string& nome, int) {
      if (chiamata != Chiamata::open || !nome.starts_with("uno/")) return;
      std::lock_guard lock(aperti_mutex_);
      aperti_.push_back(nome.substr(4));
      aperto_.notify_all();
    };
  }
  void coppia(const std::string& n, const std::string& uno, const std::string& due) {
    scrivi(in("uno/", n), uno);
    scrivi(in("due/", n), due);
  }
  AheadComparer::Settings impostazioni(unsigned workers = 2, std::size_t window = 16) {
    AheadComparer::Settings s;
    s.workers = workers;
    s.window = window;
    // The case named grande is one byte over this.
    s.max_size = 64 * 1024;
    s.code_content = contenuto_;
    return s;
  }
  std::unique_ptr<AheadComparer> comparer(std::vector<std::string> nomi, AheadComparer::Settings s) {
    return std::make_unique<AheadComparer>(test_pool(), file_system, "uno/", "due/", std::move(nomi), std::move(s));
  }
  // Opens of both sides added up: 0 means that no thread touched the pair, 2 that each file was
  // opened once.
  int aperture(const std::string& n) {
    return file_system.chiamate(Chiamata::open, in("uno/", n)) + file_system.chiamate(Chiamata::open, in("due/", n));
  }
  // Until a thread is about to open the pair's first file: the pair is then
  // being done, and take() waits for it. A pair no thread has started is
  // the caller's. The limit only keeps a broken comparer from hanging the test.
  void aspetta_apertura(const std::string& n) {
    // Names are added and not removed, so a pair opened before the call is found at once. A
    // timeout fails the test but returns only from this helper, as ASSERT does.
    std::unique_lock lock(aperti_mutex_);
    ASSERT_TRUE(aperto_.wait_for(lock, 30s, [&] { return std::find(aperti_.begin(), aperti_.end(), n) != aperti_.end(); }))
        << "no thread took the pair " << n;
  }
  FileState stato(const std::string& n) {
    struct stat st {};
    EXPECT_EQ(::stat(p(n).c_str(), &st), 0) << n;
    return state_from(st);
  }

  const std::vector<std::uint8_t> contenuto_ = std::vector<std::uint8_t>(360, 0xFF);
  std::mutex aperti_mutex_;
  std::condition_variable aperto_;
  std::vector<std::string> aperti_;  // pairs whose first file a thread opened
};

// An empty answer does not mean that the files differ, only that the caller has to compare them:
// grande holds equal files and is still not found equal.
TEST_F(AheadComparerTest, OnlyPairsEqualToTheirLastByteAreFoundEqual) {
  struct Caso {
    const char* nome;
    bool uguale;
  };
  const std::string blocco(4096, 'x');
  std::string ultimo_diverso = blocco;
  ultimo_diverso.back() = 'y';
  coppia("vuoti", "", "");  // a size of 0 is the caller's: a file of /proc says 0 and holds bytes
  coppia("uno", "a", "a");
  coppia("blocco", blocco, blocco);
  coppia("ultimo", blocco, ultimo_diverso);
  coppia("primo", "ab", "bb");
  coppia("corto", blocco, blocco.substr(1));
  coppia("grande", std::string(64 * 1024 + 1, 'g'), std::string(64 * 1024 + 1, 'g'));
  scrivi("uno/manca", "abc");
  scrivi("uno/cartella", "abc");
  ASSERT_EQ(::mkdir(p("due/cartella").c_str(), 0755), 0);
  scrivi("uno/fifo", "abc");
  // Opening a FIFO to read normally waits for a writer, and none comes here, so a thread that did
  // so would hang.
  ASSERT_EQ(::mkfifo(p("due/fifo").c_str(), 0644), 0);
  const std::vector<Caso> casi = {{"vuoti", false},  {"uno", true},     {"blocco", true},   {"ultimo", false},
                                  {"primo", false},  {"corto", false},  {"grande", false},  {"manca", false},
                                  {"cartella", false}, {"fifo", false}};
  std::vector<std::string> nomi;
  for (const Caso& c : casi) nomi.emplace_back(c.nome);
  const auto avanti = comparer(nomi, impostazioni(3));
  for (std::size_t i = 0; i < casi.size(); ++i) {
    SCOPED_TRACE(casi[i].nome);
    // Without this wait an empty answer could just mean that no thread had come to the pair, and
    // the false cases would prove nothing. The ten pairs fit the window of 16, so the wait needs
    // no earlier take.
    aspetta_apertura(casi[i].nome);
    std::optional<EqualPair> pari = avanti->take(i);
    ASSERT_EQ(pari.has_value(), casi[i].uguale);
    if (!pari) continue;
    EXPECT_EQ(pari->first, stato(in("uno/", nomi[i])));
    EXPECT_EQ(pari->second, stato(in("due/", nomi[i])));
    // The code file: unnamed, holding the content given.
    ASSERT_TRUE(pari->code.valid());
    struct stat st {};
    ASSERT_EQ(::fstat(pari->code.get(), &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), contenuto_.size());
  }
  EXPECT_EQ(nomi_in(dir.path()), (std::vector<std::string>{"due", "uno"})) << "a file made under a name";
}

TEST_F(AheadComparerTest, APairThatChangesWhileItIsReadIsLeftToTheCaller) {
  coppia("a", "abcdef", "abcdef");
  coppia("b", "abcdef", "abcdef");
  // Called just before a read, when the file is already open, so the change falls in the middle of
  // the pair's work. With one worker, b comes after a and shows that the refusal ends with its
  // pair.
  file_system.prima_di_pread = [this](const std::string& n, off_t) {
    if (n == "due/a") scrivi("due/a", "abcdeg");  // same size, another time
  };
  const auto avanti = comparer({"a", "b"}, impostazioni(1));
  aspetta_apertura("a");
  EXPECT_FALSE(avanti->take(0));
  aspetta_apertura("b");
  EXPECT_TRUE(avanti->take(1));
}

TEST_F(AheadComparerTest, WithoutUnnamedFilesThePairsAreStillFoundAndTheFileSystemAskedOnce) {
  for (int i = 0; i < 4; ++i) coppia(nome(i), "abc", "abc");
  // An unnamed file is made by opening the directory itself, here ".", and EOPNOTSUPP is how Linux
  // says that the file system has none. A count of 1 after four pairs shows that the refusal is
  // remembered.
  file_system.fallisci(Chiamata::open, ".", 1, EOPNOTSUPP);
  const auto avanti = comparer({nome(0), nome(1), nome(2), nome(3)}, impostazioni(1));
  for (std::size_t i = 0; i < 4; ++i) {
    aspetta_apertura(nome(static_cast<int>(i)));
    std::optional<EqualPair> pari = avanti->take(i);
    ASSERT_TRUE(pari) << i;
    EXPECT_FALSE(pari->code.valid()) << i;
  }
  EXPECT_EQ(file_system.chiamate(Chiamata::open, "."), 1);
}

TEST_F(AheadComparerTest, TheThreadsGoNoFurtherThanTheWindowAheadOfTheCaller) {
  std::vector<std::string> nomi;
  for (int i = 0; i < 40; ++i) {
    coppia(nome(i), "abc", "abc");
    nomi.push_back(nome(i));
  }
  const auto avanti = comparer(nomi, impostazioni(3, 8));
  aspetta_apertura(nome(7));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(aperture(nome(8)), 0) << "a ninth pair ahead";
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(avanti->take(i)) << i;  // all opened: done or being done
  aspetta_apertura(nome(11));
  // Both of its files, however slowly the thread goes; the limit only keeps
  // a broken comparer from hanging the test.
  for (int i = 0; i < 30000 && aperture(nome(11)) < 2; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(aperture(nome(11)), 2);
  std::this_thread::sleep_for(20ms);  // time to go too far, were it to
  EXPECT_EQ(aperture(nome(12)), 0) << "past the window";
}

TEST_F(AheadComparerTest, ACallerThatCatchesUpOrMeetsAStuckThreadDoesNotWaitForIt) {
  std::vector<std::string> nomi;
  for (int i = 0; i < 10; ++i) {
    coppia(nome(i), "abc", "abc");
    nomi.push_back(nome(i));
  }
  // Both threads stop at the reads of the first two pairs until let go.
  std::atomic<bool> via{false};
  file_system.prima_di_pread = [&](const std::string& n, off_t) {
    if (n == in("uno/", nome(0)) || n == in("uno/", nome(1))) {
      while (!via) std::this_thread::sleep_for(1ms);
    }
  };
  const auto avanti = comparer(nomi, impostazioni(2));
  // Two workers and two blocked pairs: no thread is left to go on to pair 2.
  aspetta_apertura(nome(1));
  const auto inizio = std::chrono::steady_clock::now();
  // EXPECT and not ASSERT here: leaving the test before via is set would keep both threads in
  // their loop.
  EXPECT_FALSE(avanti->take(0)) << "a thread stuck at the pair";
  EXPECT_FALSE(avanti->take(5)) << "a pair no thread started";
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, 2s);
  via = true;
  // Asking for pair 5 moved the caller past 2 to 5, so the freed threads go on from 6.
  aspetta_apertura(nome(6));
  EXPECT_TRUE(avanti->take(6));
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(aperture(nome(i)), 0) << "the caller did pair " << i << " itself";
}

TEST_F(AheadComparerTest, ADescriptorHandedBackIsClosedByAThreadOrAtTheEnd) {
  std::vector<std::string> nomi;
  for (int i = 0; i < 40; ++i) {
    coppia(nome(i), "abc", "abc");
    nomi.push_back(nome(i));
  }
  int tubo[2];
  ASSERT_EQ(::pipe2(tubo, O_CLOEXEC | O_NONBLOCK), 0);
  const FileDescriptor lettura(tubo[0]);
  // The read end does not block: it gives 0 once the last write end is closed and -1 while one is
  // open, as nothing is written.
  const auto chiuso = [&] {
    char c;
    return ::read(lettura.get(), &c, 1) == 0;  // end of file: no writer left
  };
  {
    const auto avanti = comparer(nomi, impostazioni(2, 8));
    avanti->dispose(FileDescriptor(tubo[1]));
    // Each take moves the window on and keeps the threads busy, which gives them the chance to
    // close what was handed back.
    for (std::size_t i = 0; i < 30 && !chiuso(); ++i) {
      aspetta_apertura(nome(static_cast<int>(i)));
      static_cast<void>(avanti->take(i));
    }
    EXPECT_TRUE(chiuso()) << "a thread that went on working closed it";
    int altro[2];
    ASSERT_EQ(::pipe2(altro, O_CLOEXEC | O_NONBLOCK), 0);
    // Carries the second read end out of the block; lettura already owns the first, so overwriting
    // the number loses nothing.
    tubo[0] = altro[0];
    // Handed over just before the comparer is destroyed: whether a thread or the destruction gets
    // to it first, it has to be closed afterwards.
    avanti->dispose(FileDescriptor(altro[1]));
  }
  const FileDescriptor seconda(tubo[0]);
  char c;
  EXPECT_EQ(::read(seconda.get(), &c, 1), 0) << "closed when the comparer went";
}

TEST_F(AheadComparerTest, StoppedWhileTheThreadsWorkItLeavesNothingBehind) {
  std::vector<std::string> nomi;
  for (int i = 0; i < 200; ++i) {
    coppia(nome(i), std::string(5000, 'z'), std::string(5000, 'z'));
    nomi.push_back(nome(i));
  }
  for (int volta = 0; volta < 5; ++volta) {
    const auto avanti = comparer(nomi, impostazioni(4, 64));
    static_cast<void>(avanti->take(0));
    // From 0 to 1200 microseconds, so that the comparer is destroyed at different points of the
    // threads' work.
    std::this_thread::sleep_for(std::chrono::microseconds(300 * volta));
  }
  std::vector<std::string> restano = nomi_in(dir.path());
  EXPECT_EQ(restano, (std::vector<std::string>{"due", "uno"})) << "a code file left in the directory";
}

TEST_F(AheadComparerTest, WithNoThreadToBeHadEveryPairIsTheCallers) {
  coppia("a", "x", "x");
  coppia("b", "y", "y");
  ThreadPool senza_thread(0);
  // Built directly because comparer() uses the shared pool, while this one has no threads. take()
  // must then leave the pair to the caller, as no thread would ever finish it.
  AheadComparer avanti(senza_thread, file_system, "uno/", "due/", {"a", "b"}, impostazioni(3));
  EXPECT_FALSE(avanti.take(0).has_value());
  EXPECT_FALSE(avanti.take(1).has_value());
  EXPECT_EQ(aperture("a") + aperture("b"), 0) << "no thread opened anything";
}

}  // namespace
}  // namespace pelvaro::test
