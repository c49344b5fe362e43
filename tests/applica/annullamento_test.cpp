/*
 * Drives Annullamento through apri, aggiungi and conferma in a scratch directory and reads back
 * what is then under the requested name. That name has to stay free until conferma. The first test
 * runs both ways of holding the uncommitted file; the second puts another file there before
 * conferma.
 */
#include "applica/annullamento.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "codice_di_prova.h"
#include "support/temp_dir.h"

namespace pelvaro {
namespace {

// Positions start at 1 and rise by 3844, 3846, 3848 and so on, so they are strictly ascending;
// values fall from 255 to 0 and start again at index 256.
std::vector<Correzione> record(std::size_t quanti) {
  std::vector<Correzione> out;
  for (std::size_t i = 0; i < quanti; ++i) {
    out.push_back({1 + i * 3843 + i * i, static_cast<std::uint8_t>(255 - i % 256)});
  }
  return out;
}

TEST(Annullamento, ASaveModeCodeFileOfTheRecordsGiven) {
  for (const auto holding : {CommittedFile::Holding::unnamed_if_possible, CommittedFile::Holding::provisional_name}) {
    for (const std::size_t quanti : {0u, 1u, 29u, 30u, 31u, 61u, 600u}) {
      SCOPED_TRACE(std::to_string(quanti) + " records");
      test::ScratchDir dir;
      const std::string nome = dir.file("U");
      Annullamento annullamento;
      ASSERT_FALSE(annullamento.apri(nome, holding));
      for (const Correzione& c : record(quanti)) annullamento.aggiungi(c);
      EXPECT_FALSE(std::filesystem::exists(nome)) << "under its name before it is whole";
      ASSERT_FALSE(annullamento.conferma());
      const std::string scritto = test::leggi(nome);
      // 29 records give 361 bytes, one block and the closing byte; 30 give 721, because a full
      // block is followed by an empty one.
      EXPECT_EQ(scritto.size(), 360 * (quanti / 30 + 1) + 1);
      EXPECT_TRUE(scritto == test::codice_di_prova(record(quanti)));
      EXPECT_EQ(test::record_di_prova(scritto), record(quanti));
      EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "U") << "nothing else left";
    }
  }
}

TEST(Annullamento, NeverOverAFileThatAppearedMeanwhile) {
  test::ScratchDir dir;
  const std::string nome = dir.file("U");
  Annullamento annullamento;
  ASSERT_FALSE(annullamento.apri(nome));
  annullamento.aggiungi({7, 7});
  test::scrivi(nome, "di un altro");
  EXPECT_EQ(annullamento.conferma(), Errore::di_sistema(EEXIST));
  EXPECT_EQ(test::leggi(nome), "di un altro");
}

}  // namespace
}  // namespace pelvaro
