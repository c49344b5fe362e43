// The writer on a thread of its own: every byte given reaches the file, in
// order, whatever the sizes of the writes against its pieces; a failed
// write is the file's to report, as without it.

#include "platform/background_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "support/fake_file_system.h"
#include "support/temp_dir.h"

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
  for (const Caso& caso : casi) {
    ScratchDir d;
    FakeFileSystem files(d.path());
    AtomicFile f(files);
    ASSERT_EQ(f.open("codice"), Errore{});
    std::string atteso;
    {
      BackgroundWriter scrittore(f, caso.pezzo, caso.pezzi);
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
    EXPECT_TRUE(leggi(d.file("codice")) == atteso + "!") << "piece " << caso.pezzo << " x " << caso.pezzi;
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
    BackgroundWriter scrittore(f, 70'000, 2);
    scrittore.write(dati.data(), dati.size());
  }  // finished by its end
  EXPECT_EQ(f.commit(true), Errore::di_sistema(ENOSPC));
  EXPECT_EQ(leggi(d.file("codice")), "vecchio");
}

}  // namespace
}  // namespace pelvaro::test
