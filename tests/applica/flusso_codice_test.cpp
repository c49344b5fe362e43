#include "applica/flusso_codice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "codice_di_prova.h"
#include "support/temp_dir.h"

namespace pelvaro {
namespace {

std::vector<Correzione> tutte(FlussoCodice& flusso) {
  std::vector<Correzione> out;
  while (const auto c = flusso.prossima()) out.push_back(*c);
  return out;
}

std::vector<Correzione> ogni(std::uint64_t da, std::uint64_t passo, std::size_t quante) {
  std::vector<Correzione> out;
  for (std::size_t i = 0; i < quante; ++i) out.push_back({da + passo * i, static_cast<std::uint8_t>(i * 7)});
  return out;
}

TEST(FlussoCodice, HandsOutEveryRecordWhateverThePieceSize) {
  test::ScratchDir dir;
  const std::vector<Correzione> record = ogni(3, 1000, 75);  // three blocks, the last one partly
  for (const bool fine : {true, false}) {
    dir.write("C", test::codice_di_prova(record, fine));
    for (const std::size_t pezzo : {1u, 7u, 12u, 359u, 360u, 361u, 4096u}) {
      SCOPED_TRACE(std::to_string(pezzo) + (fine ? " save mode" : " directory mode"));
      FlussoCodice flusso(kSenzaLimite, pezzo);
      ASSERT_FALSE(flusso.apri(dir.file("C")));
      EXPECT_EQ(tutte(flusso), record);
      EXPECT_TRUE(flusso.integro());
      EXPECT_EQ(flusso.byte_letti(), 3 * 360 + (fine ? 1u : 0u));
      EXPECT_EQ(flusso.prossima(), std::nullopt) << "nothing after the end";
    }
  }
}

TEST(FlussoCodice, RecordsBeforeAFaultThenTheFault) {
  test::ScratchDir dir;
  const std::vector<Correzione> record = ogni(10, 10, 40);
  std::string codice = test::codice_di_prova(record);
  codice[360 + 12 * 4 + 3] = '!';  // the fifth record of the second block
  dir.write("C", codice);
  FlussoCodice flusso(kSenzaLimite, 100);
  ASSERT_FALSE(flusso.apri(dir.file("C")));
  EXPECT_EQ(tutte(flusso), std::vector<Correzione>(record.begin(), record.begin() + 34));
  EXPECT_FALSE(flusso.integro());
  EXPECT_FALSE(flusso.errore());
  ASSERT_TRUE(flusso.guasto());
  EXPECT_EQ(flusso.guasto()->difetto, Difetto::CifraPosizione);
  EXPECT_EQ(flusso.guasto()->offset, 360u + 12 * 4 + 3);
}

TEST(FlussoCodice, TheLimitIsTheTargetSize) {
  test::ScratchDir dir;
  dir.write("C", test::codice_di_prova({{5, 1}, {800, 2}}));
  FlussoCodice flusso;
  ASSERT_FALSE(flusso.apri(dir.file("C")));
  flusso.limita(799);
  EXPECT_EQ(tutte(flusso), (std::vector<Correzione>{{5, 1}}));
  ASSERT_TRUE(flusso.guasto());
  EXPECT_EQ(flusso.guasto()->difetto, Difetto::PosizioneOltre);
}

TEST(FlussoCodice, FilesThatCannotBeOpened) {
  test::ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ::mkdir(dir.file("cartella").c_str(), 0700);
  const std::pair<const char*, Errore> casi[] = {
      {"manca", Errore::di_sistema(ENOENT)},
      {"cartella", Errore::di_sistema(EISDIR)},
      {"fifo", Errore{Causa::non_ordinario, 0}},
  };
  for (const auto& [nome, atteso] : casi) {
    SCOPED_TRACE(nome);
    FlussoCodice flusso;
    EXPECT_EQ(flusso.apri(dir.file(nome)), atteso);
  }
}

TEST(FlussoCodice, AnEmptyFileIsAFault) {
  test::ScratchDir dir;
  dir.write("C", "");
  FlussoCodice flusso;
  ASSERT_FALSE(flusso.apri(dir.file("C")));
  EXPECT_EQ(flusso.prossima(), std::nullopt);
  ASSERT_TRUE(flusso.guasto());
  EXPECT_EQ(flusso.guasto()->difetto, Difetto::FileVuoto);
}

}  // namespace
}  // namespace pelvaro
