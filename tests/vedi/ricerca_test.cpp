// The search for the next and the previous difference, checked against a
// plain loop over the bytes on random pairs: both directions, every start,
// block sizes that put differences on block boundaries, different sizes.

#include "vedi/ricerca.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "support/temp_dir.h"

namespace pelvaro {
namespace {

using test::ScratchDir;

// What the viewer must find, the slow way.
struct Atteso {
  const std::string& a;
  const std::string& b;
  std::uint64_t comune() const { return std::min(a.size(), b.size()); }
  bool coda() const { return a.size() != b.size(); }

  // The start itself is excluded. Where the sizes differ, the end of the common part counts as one
  // more difference, reachable only from a start before it: for sizes 6 and 10 with no difference
  // past offset 3, dopo(3) gives 6 and dopo(6) gives nothing.
  std::optional<std::uint64_t> dopo(std::uint64_t da) const {  // first difference > da
    for (std::uint64_t i = da + 1; i < comune(); ++i)
      if (a[i] != b[i]) return i;
    if (coda() && da < comune()) return comune();
    return std::nullopt;
  }
  std::optional<std::uint64_t> prima_di(std::uint64_t da) const {  // last difference < da
    // Clamping to the common size lets a start among the missing bytes fall back into the common
    // part. The test uses i before the decrement, so the loop ends after offset 0 and a da of 0
    // gives nothing.
    for (std::uint64_t i = std::min<std::uint64_t>(da, comune()); i-- > 0;)
      if (a[i] != b[i]) return i;
    return std::nullopt;
  }
  // Differences before offset fino, the missing bytes counted once.
  std::uint64_t quante(std::uint64_t fino) const {
    std::uint64_t n = 0;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(fino, comune()); ++i) n += a[i] != b[i];
    if (coda() && comune() < fino) ++n;
    return n;
  }
  std::optional<std::uint64_t> prima() const {
    // dopo() starts one byte after its argument, so byte 0 needs its own test.
    if (comune() > 0 && a[0] != b[0]) return 0;
    return dopo(0) ? dopo(0) : std::nullopt;
  }
  std::optional<std::uint64_t> ultima() const {
    if (coda()) return comune();
    return prima_di(comune());
  }
};

// Runs a search to its end and turns the outcome into an optional that can be compared with
// Atteso. An error is reported with EXPECT_NE, since ASSERT needs a function returning void, and
// then comes back as nullopt.
std::optional<std::uint64_t> esito(Ricerca r) {
  const StatoRicerca s = r.completa();
  EXPECT_NE(s, StatoRicerca::errore);
  if (s == StatoRicerca::trovata) return r.trovata();
  return std::nullopt;
}

class RicercaTest : public ::testing::Test {
 protected:
  void coppia(const std::string& a, const std::string& b) {
    dir_.write("a", a);
    dir_.write("b", b);
    ASSERT_EQ(coppia_.apri(dir_.file("a"), dir_.file("b")), 0);
  }

  // Every start, both directions, against the loop.
  void controlla(const std::string& a, const std::string& b, std::size_t blocco) {
    coppia(a, b);
    const Atteso atteso{a, b};
    const std::uint64_t massima = std::max(a.size(), b.size());
    ASSERT_EQ(esito(prima(pool_, coppia_, blocco)), atteso.prima()) << "block " << blocco;
    // The count is taken with nothing, half and all of the pair before fino: for sizes 6 and 10
    // the limits are 0, 5 and 11, and the last takes in the missing bytes. totale() must not
    // depend on the limit.
    for (std::uint64_t fino : {std::uint64_t{0}, massima / 2, massima + 1}) {
      Conteggio c(pool_, coppia_, fino, blocco);
      ASSERT_EQ(c.completa(), StatoRicerca::nessuna);
      EXPECT_EQ(c.totale(), atteso.quante(massima + 1)) << "block " << blocco;
      EXPECT_EQ(c.prima_di(), atteso.quante(fino)) << "before " << fino << " block " << blocco;
    }
    ASSERT_EQ(esito(ultima(pool_, coppia_, blocco)), atteso.ultima()) << "block " << blocco;
    for (std::uint64_t da = 0; da < massima; ++da) {
      ASSERT_EQ(esito(successiva(pool_, coppia_, da, blocco)), atteso.dopo(da)) << "from " << da << " block " << blocco;
      ASSERT_EQ(esito(precedente(pool_, coppia_, da, blocco)), atteso.prima_di(da)) << "from " << da << " block " << blocco;
    }
  }

  ThreadPool pool_;
  ScratchDir dir_;
  Coppia coppia_;
};

std::string casuali(std::size_t n, std::mt19937& rng) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

TEST_F(RicercaTest, RandomPairsAgreeWithAByteLoopInBothDirections) {
  std::mt19937 rng(20261222);
  for (int giro = 0; giro < 30; ++giro) {
    const std::size_t n1 = rng() % 500;
    const std::size_t n2 = giro % 3 == 0 ? rng() % 500 : n1;  // a third of different sizes
    // Both strings start as the same bytes at the longer length and are cut afterwards, so in the
    // common part they differ only where the loop below changes b.
    std::string a = casuali(std::max(n1, n2), rng);
    std::string b = a;
    const int quante = static_cast<int>(rng() % 6);
    // XOR with 1 to 255 changes the byte whatever it held. Hits on the same byte can combine or
    // cancel, and hits past the shorter size are not in the common part, so quante is an upper
    // limit.
    for (int i = 0; i < quante && !b.empty(); ++i) b[rng() % b.size()] ^= static_cast<char>(1 + rng() % 255);
    a.resize(n1);
    b.resize(n2);
    const std::size_t blocco = std::size_t{1} << (rng() % 9);  // 1 .. 256
    SCOPED_TRACE(::testing::Message() << "round " << giro << " sizes " << n1 << "/" << n2);
    controlla(a, b, blocco);
  }
}

TEST_F(RicercaTest, DifferencesOnBlockBoundariesAndAtTheFirstAndLastByte) {
  const std::size_t blocco = 64;
  const std::string a(blocco * 5, 'x');
  struct Caso {
    const char* nome;
    std::vector<std::size_t> dove;
  };
  // With blocks of 64, offsets 63 and 64, like 191 and 192, are the last byte of one block and the
  // first of the next.
  const Caso casi[] = {
      {"first byte", {0}},
      {"last byte", {blocco * 5 - 1}},
      {"first and last", {0, blocco * 5 - 1}},
      {"each side of a boundary", {blocco - 1, blocco, 3 * blocco - 1, 3 * blocco}},
      {"only the first byte of a block", {2 * blocco}},
      {"none", {}},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    std::string b = a;
    for (std::size_t i : c.dove) b[i] = 'y';
    controlla(a, b, blocco);
    controlla(a, b, blocco - 1);  // the same differences off the boundaries
  }
}

TEST_F(RicercaTest, FullSizeBlocksKeptOnPageBoundariesFindTheSameDifferences) {
  // Blocks of a page or more are cut at page boundaries of the file, so a
  // search from an odd offset reads a shorter first block.
  std::mt19937 rng(7);
  std::string a = casuali(5 * 4096 + 300, rng), b = a;
  for (std::size_t p : {4095u, 4096u, 8191u, 12288u, 5u * 4096u + 299u}) b[p] ^= 0x20;
  coppia(a, b + "tail");
  // Brace initialization of an aggregate extends the life of the temporary b + "tail" to that of
  // atteso; through a constructor the reference would dangle.
  const Atteso atteso{a, b + "tail"};
  for (std::size_t blocco : {4096u, 8192u, 10000u}) {
    // Starts within three bytes of a page boundary advance by one, the others by 97: 0, 1, 2, 3,
    // 100, 197. The bound admits starts among the four bytes of the tail.
    for (std::uint64_t da = 0; da < a.size() + 4; da += (da % 4096 < 3 || da % 4096 > 4092) ? 1 : 97) {
      ASSERT_EQ(esito(successiva(pool_, coppia_, da, blocco)), atteso.dopo(da)) << "from " << da << " block " << blocco;
      ASSERT_EQ(esito(precedente(pool_, coppia_, da, blocco)), atteso.prima_di(da)) << "from " << da << " block " << blocco;
    }
  }
}

TEST_F(RicercaTest, PastTheShorterFileTheMissingBytesAreOneDifference) {
  coppia("abcdef", "abcXefGHIJ");
  EXPECT_EQ(esito(successiva(pool_, coppia_, 0, 4)), 3u);
  EXPECT_EQ(esito(successiva(pool_, coppia_, 3, 4)), 6u) << "the start of the missing bytes";
  EXPECT_EQ(esito(successiva(pool_, coppia_, 6, 4)), std::nullopt) << "one region, not one per byte";
  EXPECT_EQ(esito(successiva(pool_, coppia_, 8, 4)), std::nullopt);
  EXPECT_EQ(esito(precedente(pool_, coppia_, 8, 4)), 3u) << "from inside the region, back to the common part";
  EXPECT_EQ(esito(ultima(pool_, coppia_, 4)), 6u);

  coppia("", "abc");
  EXPECT_EQ(esito(prima(pool_, coppia_, 4)), 0u);
  EXPECT_EQ(esito(ultima(pool_, coppia_, 4)), 0u);
  coppia("", "");
  EXPECT_EQ(esito(prima(pool_, coppia_, 4)), std::nullopt);
  EXPECT_EQ(esito(ultima(pool_, coppia_, 4)), std::nullopt);
}

TEST_F(RicercaTest, ASearchGoesOneBlockAStepAndSaysHowFarItGot) {
  std::string a(1000, 'z'), b = a;
  b[950] = 'w';
  coppia(a, b);
  Ricerca avanti = successiva(pool_, coppia_, 0, 100);
  EXPECT_EQ(avanti.passo(), StatoRicerca::in_corso);
  // The search begins at offset 1, so a step of 100 covers 1 to 100 and raggiunto() is the next
  // byte to look at. The fraction is over the 999 bytes from 1 to 999.
  EXPECT_EQ(avanti.raggiunto(), 101u);
  EXPECT_NEAR(avanti.frazione(), 100.0 / 999, 1e-9);
  EXPECT_EQ(avanti.completa(), StatoRicerca::trovata);
  EXPECT_EQ(avanti.trovata(), 950u);

  // The difference at 950 lies behind this start, so the search runs out. Going back, raggiunto()
  // is the lowest offset already looked at, not the next one.
  Ricerca indietro = precedente(pool_, coppia_, 900, 100);
  EXPECT_EQ(indietro.passo(), StatoRicerca::in_corso);
  EXPECT_EQ(indietro.raggiunto(), 800u) << "everything from 800 to 899 has been looked at";
  EXPECT_EQ(indietro.completa(), StatoRicerca::nessuna);
}

TEST_F(RicercaTest, AFileThatShrinksUnderTheSearchIsAnErrorNotAnEnd) {
  coppia(std::string(500, 'a'), std::string(500, 'a'));
  // The write comes after apri(), so the pair was opened at 500 bytes. The contents are equal,
  // which leaves no difference to stop the search before it reads past the new end.
  dir_.write("b", std::string(100, 'a'));  // truncated in place: same file, shorter
  Ricerca r = successiva(pool_, coppia_, 0, 64);
  EXPECT_EQ(r.completa(), StatoRicerca::errore);
  EXPECT_EQ(r.file_errore(), 2);
  EXPECT_EQ(r.errore().causa, Causa::accorciato);
}

}  // namespace
}  // namespace pelvaro
