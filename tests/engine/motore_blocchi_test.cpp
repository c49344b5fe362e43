// The block engine on its own: every difference once and in order, as a
// burst's slot or a pass of its own; the passes the program asks
// to see made at their positions; and events only at events, not per byte.

#include "engine/motore_blocchi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/fake_file_system.h"
#include "support/formato_codice.h"
#include "support/temp_dir.h"
#include "support/test_pool.h"

namespace pelvaro::test {
namespace {

// The program's side as a test sees it: it asks for a pass of its own
// every `ogni` positions, has a step every `cambio` (0: none) whose crossing
// a pass of its own must show right after, keeps every difference in order
// (the slots of bursts read back by the file format alone), and counts the
// calls.
class Registro : public EventiMotore {
 public:
  Registro(std::int64_t ogni, std::int64_t cambio, bool raffiche)
      : ogni_(ogni), cambio_(cambio), gradino_(cambio > 0 ? cambio : std::numeric_limits<std::int64_t>::max()), raffiche_(raffiche) {}

  bool in_corso() override { return !finito; }
  Orizzonte orizzonte() override {
    ++chiamate;
    EXPECT_FALSE(attende_passo) << posizione;
    return {(posizione / ogni_ + 1) * ogni_, gradino_, raffiche_};
  }
  bool passo(std::int64_t p, std::uint8_t b1, std::uint8_t b2) override {
    ++chiamate;
    EXPECT_EQ(p, posizione + 1);
    posizione = p;
    attende_passo = false;
    if (p >= gradino_) gradino_ = (p / cambio_ + 1) * cambio_;
    passi.push_back(p);
    if (b1 != b2) {
      ++differenze;
      codice.push_back(Slot{p, b1});
    }
    return true;
  }
  void uguali(std::int64_t p, std::uint8_t) override {
    ++chiamate;
    EXPECT_FALSE(attende_passo) << posizione;
    EXPECT_GT(p, posizione);
    posizione = p;
    // A run over a step: its last pass comes next, on its own.
    if (p >= gradino_) attende_passo = true;
  }
  void raffica(std::int64_t p, std::int64_t d, std::uint8_t, std::uint8_t) override {
    ++chiamate;
    ++raffiche;
    EXPECT_TRUE(raffiche_);
    EXPECT_FALSE(attende_passo) << posizione;
    EXPECT_GT(p, posizione);
    EXPECT_LT(p, gradino_);
    posizione = p;
    differenze += d;
  }
  void slot(const std::uint8_t* dati, std::size_t quanti) override {
    ++chiamate;
    EXPECT_TRUE(raffiche_);
    const std::vector<Slot> letti = leggi_slot_di(std::string_view(reinterpret_cast<const char*>(dati), quanti * 12));
    codice.insert(codice.end(), letti.begin(), letti.end());
  }
  bool attesa() override { return true; }
  void fine(const std::optional<ErroreConfronto>& e) override {
    ++chiamate;
    errore = e;
    finito = true;
  }

  std::int64_t posizione = 0;
  std::int64_t differenze = 0;
  std::vector<std::int64_t> passi;
  std::vector<Slot> codice;
  int raffiche = 0;
  int chiamate = 0;
  bool finito = false;
  std::optional<ErroreConfronto> errore;

 private:
  std::int64_t ogni_;
  std::int64_t cambio_;
  std::int64_t gradino_;  // the next step not yet shown
  bool attende_passo = false;
  bool raffiche_;
};

struct Coppia {
  std::string uno;
  std::string due;
};

// A pair of `n` bytes differing where `diversa` says.
template <class F>
Coppia coppia(std::size_t n, F diversa) {
  std::mt19937 g(7);
  Coppia c;
  c.uno.resize(n);
  for (char& b : c.uno) b = static_cast<char>(g());
  c.due = c.uno;
  for (std::size_t i = 0; i < n; ++i)
    if (diversa(i)) c.due[i] = static_cast<char>(c.uno[i] ^ static_cast<char>(1 + g() % 255));
  return c;
}

std::vector<Slot> attese(const Coppia& c) {
  std::vector<Slot> v;
  for (std::size_t i = 0; i < c.uno.size(); ++i)
    if (c.uno[i] != c.due[i]) v.push_back(Slot{static_cast<std::int64_t>(i + 1), static_cast<std::uint8_t>(c.uno[i])});
  return v;
}

constexpr std::size_t kGrande = 3 * kByteLettura + 777;

struct Caso {
  const char* nome;
  Coppia coppia;
};

const std::vector<Caso>& casi() {
  static const std::vector<Caso> c = {
      {"equal", coppia(kGrande, [](std::size_t) { return false; })},
      {"sparse", coppia(kGrande, [](std::size_t i) { return i % 4999 == 17; })},
      {"dense", coppia(kGrande, [](std::size_t i) { return i % 3 == 0; })},
      // More differences in a block than the readers write slots for.
      {"a whole block differing", coppia(kGrande, [](std::size_t i) { return i > 300'000 && i < 300'000 + 40'000; })},
      {"first and last byte", coppia(kGrande, [](std::size_t i) { return i == 0 || i == kGrande - 1; })},
      {"small", coppia(1000, [](std::size_t i) { return i % 7 == 1; })},
  };
  return c;
}

// How the engine is run.
struct Modo {
  unsigned lavoratori;  // 1: this thread
  bool slot;            // the readers write the slots
  bool raffiche;
  std::int64_t ogni = std::int64_t{1} << 40;  // the program's own passes
  std::int64_t cambio = 0;                    // its steps
};

struct Corsa {
  Registro registro;
  bool lettori = false;  // the readers were started
};

// The engine over a pair of files holding these bytes, compared as a pair
// of `n` bytes (a pair found equal ahead, not read, with no files at all).
Corsa confronta(const Coppia* c, std::size_t n, const Modo& modo) {
  ScratchDir dir;
  if (c != nullptr) {
    dir.write("a", c->uno);
    dir.write("b", c->due);
  }
  FakeFileSystem fs(dir.path());
  InputFile primo(fs), secondo(fs);
  if (c != nullptr) {
    EXPECT_FALSE(primo.open("a"));
    EXPECT_FALSE(secondo.open("b"));
  }
  MotoreBlocchi motore(test_pool(), fs, primo, secondo);
  motore.inizia(n, 0, c == nullptr);
  Corsa corsa{Registro(modo.ogni, modo.cambio, modo.raffiche)};
  corsa.lettori = motore.avvia_lettori(modo.lavoratori, modo.slot);
  motore.confronta(corsa.registro);
  motore.ferma_lettori();
  return corsa;
}

TEST(MotoreBlocchiTest, EveryDifferenceOnceInOrderAndEveryAskedPassMade) {
  const Modo modi[] = {{1, false, false}, {1, false, true}, {2, false, true}, {2, true, true}, {2, true, false}};
  for (const Caso& caso : casi()) {
    for (Modo modo : modi) {
      for (const auto& [ogni, cambio] : {std::pair<std::int64_t, std::int64_t>{100'003, 0}, {std::int64_t{1} << 40, 0},
                                          {100'003, 7'919}, {std::int64_t{1} << 40, 65'537}}) {
        SCOPED_TRACE(std::string(caso.nome) + ", workers " + std::to_string(modo.lavoratori) + (modo.slot ? ", slots" : "") +
                     (modo.raffiche ? ", bursts" : "") + ", a pass every " + std::to_string(ogni) + ", steps every " +
                     std::to_string(cambio));
        modo.ogni = ogni;
        modo.cambio = cambio;
        const std::size_t n = caso.coppia.uno.size();
        const Corsa corsa = confronta(&caso.coppia, n, modo);
        const Registro& registro = corsa.registro;
        EXPECT_EQ(corsa.lettori, modo.lavoratori != 1);
        EXPECT_FALSE(registro.errore);
        EXPECT_EQ(registro.posizione, static_cast<std::int64_t>(n));
        const std::vector<Slot> tutte = attese(caso.coppia);
        EXPECT_EQ(registro.codice, tutte);
        EXPECT_EQ(registro.differenze, static_cast<std::int64_t>(tutte.size()));
        for (std::int64_t p = ogni; p <= static_cast<std::int64_t>(n); p += ogni)
          EXPECT_TRUE(std::binary_search(registro.passi.begin(), registro.passi.end(), p)) << p;
        if (!modo.raffiche) {
          EXPECT_EQ(registro.raffiche, 0);
          for (const Slot& s : tutte)
            EXPECT_TRUE(std::binary_search(registro.passi.begin(), registro.passi.end(), s.posizione)) << s.posizione;
        }
      }
    }
  }
}

// A run of equal bytes or of differences in bursts costs a few calls, not
// one a byte: the event interface is an indirect call.
TEST(MotoreBlocchiTest, CallsComeAtEventsNotAtEveryByte) {
  const Coppia coppie[] = {coppia(kGrande, [](std::size_t) { return false; }),
                           coppia(kGrande, [](std::size_t i) { return i % 3 == 0; })};
  for (const Coppia& c : coppie) {
    for (const unsigned lavoratori : {1u, 2u}) {
      const Corsa corsa = confronta(&c, kGrande, Modo{lavoratori, true, true, 100'003, 0});
      EXPECT_EQ(corsa.registro.posizione, static_cast<std::int64_t>(kGrande));
      // Per block or asked pass: a handful of calls each; slots 64 KiB a
      // call.
      const int blocchi = static_cast<int>(kGrande / kByteLettura + 1);
      const int chieste = static_cast<int>(kGrande / 100'003);
      const int pezzi = static_cast<int>(kGrande / 3 * 12 / (64 * 1024)) + 2 * (blocchi + chieste);
      EXPECT_LE(corsa.registro.chiamate, 8 * (blocchi + chieste) + pezzi) << lavoratori;
    }
  }
}

// A pair found equal ahead is not read: there are not even files.
TEST(MotoreBlocchiTest, APairKnownEqualIsNotRead) {
  const Corsa corsa = confronta(nullptr, kGrande, Modo{0, false, false});
  EXPECT_FALSE(corsa.lettori);
  EXPECT_FALSE(corsa.registro.errore);
  EXPECT_EQ(corsa.registro.posizione, static_cast<std::int64_t>(kGrande));
  EXPECT_TRUE(corsa.registro.codice.empty());
}

// A file that ends early is the fault of the end, with the file named.
TEST(MotoreBlocchiTest, AShortFileEndsTheComparisonWithItsFault) {
  Coppia c = coppia(kGrande, [](std::size_t) { return false; });
  c.due.resize(kGrande - 5);
  for (const unsigned lavoratori : {1u, 2u}) {
    const Corsa corsa = confronta(&c, kGrande, Modo{lavoratori, false, false});
    const Registro& registro = corsa.registro;
    ASSERT_TRUE(registro.errore) << lavoratori;
    EXPECT_EQ(registro.errore->file, QualeFile::secondo) << lavoratori;
    EXPECT_EQ(registro.errore->errore.causa, Causa::cambiato) << lavoratori;
    EXPECT_LT(registro.posizione, static_cast<std::int64_t>(kGrande)) << lavoratori;
  }
}

}  // namespace
}  // namespace pelvaro::test
