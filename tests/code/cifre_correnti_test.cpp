// The running position of a burst: moved on by any step, it writes the
// record and the slot the file format gives for where it stands.

#include "code/cifre_correnti.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/formato_codice.h"

namespace pelvaro {
namespace {

using test::record_di;
using test::slot_record;

constexpr std::int64_t kMassima = 3521614606207LL;  // 62^7 - 1

void expect_scrive(const CifreCorrenti& cifre, std::int64_t posizione, std::uint8_t valore, const std::string& caso) {
  Record record;
  cifre.scrivi(record, valore);
  EXPECT_EQ(record.byte, record_di(posizione, valore).byte) << caso << " at " << posizione;
  std::uint8_t slot[kByteSlot];
  cifre.scrivi_slot(slot, valore);
  EXPECT_EQ(std::string(slot, slot + kByteSlot), slot_record(posizione, valore)) << caso << " at " << posizione;
}

// Starts and steps where the digits carry: past the two lowest, past each
// of the five above, by one and by jumps over several of them at once.
TEST(CifreCorrentiTest, EveryStepLandsOnTheDigitsOfItsPosition) {
  struct Caso {
    std::int64_t inizio;
    std::vector<std::int64_t> passi;
  };
  const std::int64_t p2 = 62 * 62, p3 = p2 * 62, p4 = p3 * 62, p5 = p4 * 62, p6 = p5 * 62;
  const std::vector<Caso> casi = {
      {0, {1, 1, 60, 1, p2 - 64, 1, 1}},
      {1, {p2 - 2, 1, p2, p2 * 61, 1}},
      {p3 - 3, {1, 1, 1, 1, p3, p4 - p3}},
      {p4 - 1, {1, p5 - p4, 2 * p5 + 7}},
      {p6 - 2, {1, 1, p6 * 60 + p5 * 61, p4 * 3}},
      {kMassima - p2 - 5, {p2, 4, 1}},
      {123456789, {0, 1, 3843, 3844, 3845, 1000000, 62}},
  };
  for (const Caso& caso : casi) {
    const std::string nome = "from " + std::to_string(caso.inizio);
    CifreCorrenti cifre(static_cast<std::uint64_t>(caso.inizio));
    std::int64_t posizione = caso.inizio;
    expect_scrive(cifre, posizione, 0, nome);
    std::uint8_t valore = 1;
    for (const std::int64_t passo : caso.passi) {
      cifre.avanza(static_cast<std::uint64_t>(passo));
      posizione += passo;
      ASSERT_LE(posizione, kMassima) << nome;
      expect_scrive(cifre, posizione, valore, nome);
      valore = static_cast<std::uint8_t>(valore * 7 + 93);
    }
  }
}

TEST(CifreCorrentiTest, RandomWalksWithEveryValue) {
  std::mt19937_64 rng(3844);
  for (int giro = 0; giro < 200; ++giro) {
    std::int64_t posizione = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(kMassima / 2));
    CifreCorrenti cifre(static_cast<std::uint64_t>(posizione));
    for (int k = 0; k < 256; ++k) {
      // Mostly short steps, as between dense differences, now and then long ones.
      const std::int64_t passo = static_cast<std::int64_t>(rng() % 8 == 0 ? rng() % 100'000'000 : rng() % 200);
      cifre.avanza(static_cast<std::uint64_t>(passo));
      posizione += passo;
      expect_scrive(cifre, posizione, static_cast<std::uint8_t>(k), "walk " + std::to_string(giro));
    }
  }
}

}  // namespace
}  // namespace pelvaro
