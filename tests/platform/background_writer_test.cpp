// The writer on a thread of its own: every byte given reaches the file, in
// order, whatever the sizes of the writes against its pieces; a failed
// write is the file's to report, as without it.

#include "platform/background_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_file_system.h"
#include "support/temp_dir.h"
#include "support/test_pool.h"

namespace pelvaro::test {
namespace {

struct Caso {
  std::size_t pezzo;
  unsigned pezzi;
  std::vector<std::size_t> scritture;  // sizes, in order
};

TEST(BackgroundWriterTest, TheFileGetsEveryByteInOrder) {
  const std::vector<Caso> casi = {
      {16, 1, {1, 15, 16, 17, 0, 48, 3}},     // one piece: each hand-over waits for the one before
      {16, 3, {5, 5, 5, 5, 100, 1}},          // a write over several pieces
      {4096, 2, {360, 360, 4096, 70000, 12}}, // pieces smaller than the file's own buffer
      {1 << 20, 3, {}},                       // nothing at all
      {1 << 20, 3, {360, 31 * 1024, 5 << 20}},
  };
  std::mt19937_64 rng(360);
  ThreadPool senza_thread(0);  // no thread to be had: the writes go on the caller's
  for (ThreadPool* pool : {&test_pool(), &senza_thread})
  for (const Caso& caso : casi) {
    ScratchDir d;
    FakeFileSystem files(d.path());
    AtomicFile f(files);
    ASSERT_EQ(f.open("codice"), Errore{});
    std::string atteso;
    {
      BackgroundWriter scrittore(*pool, f, caso.pezzo, caso.pezzi);
      for (const std::size_t n : caso.scritture) {
        std::string dati(n, '\0');
        for (auto& c : dati) c = static_cast<char>(rng());
        scrittore.write(dati.data(), dati.size());
        atteso += dati;
      }
      scrittore.finish();
      scrittore.finish();
      scrittore.write("late", 4);  // after the finish: lost
    }
    f.write("!", 1);  // the file is the caller's again
    ASSERT_EQ(f.commit(false), Errore{});
    EXPECT_TRUE(leggi(d.file("codice")) == atteso + "!")
        << "piece " << caso.pezzo << " x " << caso.pezzi << (pool == &senza_thread ? " without a thread" : "");
  }
}

TEST(BackgroundWriterTest, AFailedWriteIsReportedByTheCommit) {
  ScratchDir d;
  d.write("codice", "vecchio");
  FakeFileSystem files(d.path());
  AtomicFile f(files);
  ASSERT_EQ(f.open("codice"), Errore{});
  files.fallisci(Chiamata::write, f.temporary_path(), 2, ENOSPC);
  const std::string dati(200'000, 'x');
  {
    BackgroundWriter scrittore(test_pool(), f, 70'000, 2);
    scrittore.write(dati.data(), dati.size());
  }  // finished by its end
  EXPECT_EQ(f.commit(true), Errore::di_sistema(ENOSPC));
  EXPECT_EQ(leggi(d.file("codice")), "vecchio");
}

// The main thread takes the terminating signals and removes the temporary
// file it knows of: the thread must never be the one to create it.
TEST(BackgroundWriterTest, TheThreadNeverCreatesTheTemporaryFile) {
  struct Caso {
    std::size_t pezzo;
    unsigned pezzi;
    std::size_t gia_scritti;  // by the caller before the writer is made
    std::size_t bytes;
    bool temporaneo;  // whether a temporary file is needed at all
  };
  const std::vector<Caso> casi = {
      {256 << 10, 4, 0, 3 << 20, true},   // several full pieces
      {256 << 10, 4, 0, 100'000, true},   // one piece, at the finish, over the file's buffer
      {256 << 10, 4, 0, 360, false},      // small: straight to its name at the commit
      {256 << 10, 4, 65'000, 1'000, true},  // small, but over the buffer with what was there
      {16, 1, 0, 200'000, true},          // pieces far smaller than the file's buffer
      {16, 1, 0, 10, false},
  };
  for (const Caso& caso : casi) {
    ScratchDir d;
    FakeFileSystem files(d.path());
    std::mutex guardia;
    std::vector<std::thread::id> creato_su;
    files.prima = [&](Chiamata c, const std::string& nome, int) {
      if (c == Chiamata::open && nome.find(kTemporaryPrefix) != std::string::npos) {
        std::lock_guard lock(guardia);
        creato_su.push_back(std::this_thread::get_id());
      }
    };
    AtomicFile f(files);
    ASSERT_EQ(f.open("codice", std::nullopt, true), Errore{});
    const std::string prima(caso.gia_scritti, 'p');
    f.write(prima.data(), prima.size());
    const std::string dati(caso.bytes, 'x');
    {
      BackgroundWriter scrittore(test_pool(), f, caso.pezzo, caso.pezzi);
      scrittore.write(dati.data(), dati.size());
    }
    ASSERT_EQ(f.commit(false), Errore{});
    const std::string caso_detto = std::to_string(caso.pezzo) + " x " + std::to_string(caso.bytes);
    EXPECT_EQ(creato_su.size(), caso.temporaneo ? 1u : 0u) << caso_detto;
    for (const std::thread::id id : creato_su) EXPECT_EQ(id, std::this_thread::get_id()) << caso_detto;
    EXPECT_TRUE(leggi(d.file("codice")) == prima + dati) << caso_detto;
  }
}

}  // namespace
}  // namespace pelvaro::test
