/*
 * Checks that each correction is paired with the byte the target holds at its position, in the
 * order given. Readings are added to the caller's vector and may come later than their correction,
 * so the vector is complete only once svuota has followed the last aggiungi.
 */
#include "applica/lettore_bersaglio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pelvaro {
namespace {

TEST(LettoreBersaglio, TheBytesAtEveryPositionInOrder) {
  test::ScratchDir dir;
  std::mt19937 rng(3);
  std::string contenuto(200000, '\0');
  for (char& c : contenuto) c = static_cast<char>(rng());
  dir.write("B", contenuto);
  std::vector<Correzione> correzioni;
  for (std::uint64_t p = 1; p <= contenuto.size(); p += 1 + rng() % (rng() % 3 == 0 ? 9000 : 40)) {
    correzioni.push_back({p, static_cast<std::uint8_t>(rng())});
  }
  // The last byte of the file is always tried; the loop may have ended on it already, so a
  // position can occur twice.
  correzioni.push_back({contenuto.size(), 0});

  TargetFile bersaglio;
  ASSERT_EQ(bersaglio.open(dir.file("B"), false), Errore{});
  LettoreBersaglio lettore(bersaglio);
  std::vector<Lettura> letture;
  for (const Correzione& c : correzioni) ASSERT_FALSE(lettore.aggiungi(c, letture));
  ASSERT_FALSE(lettore.svuota(letture));
  ASSERT_EQ(letture.size(), correzioni.size());
  for (std::size_t i = 0; i < letture.size(); ++i) {
    EXPECT_EQ(letture[i].correzione, correzioni[i]);
    EXPECT_EQ(letture[i].attuale, static_cast<std::uint8_t>(contenuto[correzioni[i].posizione - 1]));
  }
}

TEST(LettoreBersaglio, ATargetThatShrankIsReported) {
  test::ScratchDir dir;
  dir.write("B", std::string(1000, 'x'));
  TargetFile bersaglio;
  ASSERT_EQ(bersaglio.open(dir.file("B"), false), Errore{});
  ASSERT_EQ(::truncate(dir.file("B").c_str(), 10), 0);
  LettoreBersaglio lettore(bersaglio);
  std::vector<Lettura> letture;
  // Accepted although byte 500 is gone: the loss shows when svuota reads, and no reading is made
  // up for it.
  ASSERT_FALSE(lettore.aggiungi({500, 1}, letture));
  EXPECT_EQ(lettore.svuota(letture), (Errore{Causa::accorciato, 0}));
  EXPECT_TRUE(letture.empty());
}

}  // namespace
}  // namespace pelvaro
