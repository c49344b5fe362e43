// The comparison loop: the block engine against a plain per-byte loop, the
// difference prompt, Esc, the table-full rules and files that change.

#include "pelvaro/confronto.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <functional>
#include <ostream>
#include <random>
#include <map>
#include <set>

#include "pelvaro/pelvaro.h"
#include "pelvaro/progresso.h"
#include "support/fake_console.h"
#include "support/fake_file_system.h"
#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

// The loop as the per-byte program runs it, to check the engine against:
// each pass that read two bytes ends with its key check, one code read when
// one waits (and the next for an extended key), whatever the pass did.
std::optional<ErroreConfronto> perbyte(Confronto& confronto) {
  Esecuzione& es = confronto.esecuzione();
  StatoEsecuzione& st = es.stato;
  while (st.letto && !st.fermo && st.tasto != kEsc) {
    const std::int64_t prima = st.posizione;
    confronto.passo_singolo(false);
    if (st.posizione == prima || st.senza_risposta) continue;
    if (es.opzioni.senza_fermate || !es.console.kbhit()) continue;
    int tasto = es.console.getch();
    if (tasto == 0) tasto = es.console.getch();
    if (tasto != kEndOfInput) st.tasto = tasto;
  }
  scrivi_diff(es);
  return confronto.errore();
}

struct Esito {
  int stato = 0;
  ScreenModel schermo;
  std::string codice;
  int attese = 0;
  // Keys read: what is left of the answers, of the keys typed during the
  // run and of the polls that were to say no.
  std::size_t tasti_restanti = 0;
  std::size_t digitati_restanti = 0;
  std::size_t in_coda_restanti = 0;
  int kbhit_restanti = 0;
  std::int64_t posizione = 0;  // where the last comparison ended
  std::vector<std::string> a_ogni_attesa;  // the whole screen at each wait for a key
};

std::string tutto_lo_schermo(const ScreenModel& s) {
  std::string t;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      t += static_cast<char>(s.at(r, c).glyph);
      t += static_cast<char>(s.at(r, c).attribute);
    }
  return t + std::to_string(s.cursor_row()) + "," + std::to_string(s.cursor_col());
}

struct Copione {
  std::deque<int> tasti;     // typed at the stops, when asked
  std::deque<int> in_coda;   // typed before the start
  std::map<int, std::vector<int>> alla_attesa;  // typed in a burst as the n-th wait for a key begins
  std::map<std::int64_t, std::vector<int>> alla_posizione;  // typed as the comparison gets there
  std::deque<int> digitati;  // typed during the comparison, for the key checks alone
  int kbhit_falsi = 0;
};

void prepara(FakeConsole& console, const Copione& copione) {
  console.tasti = copione.tasti;
  console.in_coda = copione.in_coda;
  console.alla_attesa = copione.alla_attesa;
  console.alla_posizione = copione.alla_posizione;
  console.digitati = copione.digitati;
  console.kbhit_falsi = copione.kbhit_falsi;
}

// Keys typed ahead and in bursts at the stops, drawn from `rng`: codes that
// answer nothing, extended keys, answers, and now and then an Esc.
void tasti_a_caso(std::mt19937_64& rng, Copione& copione) {
  const auto uno = [&]() -> std::vector<int> {
    switch (rng() % 8) {
      case 0: return {0, 72};
      case 1: return {kEsc};
      case 2: return {'c'};
      case 3: return {'q'};
      default: return {'x'};
    }
  };
  for (int k = static_cast<int>(rng() % 4); k > 0; --k)
    for (const int t : uno()) copione.in_coda.push_back(t);
  for (int k = 0; k < 6; ++k) {
    std::vector<int> raffica = {rng() % 3 == 0 ? 'e' : 'c'};
    for (int n = static_cast<int>(rng() % 3); n > 0; --n)
      for (const int t : uno()) raffica.push_back(t);
    copione.alla_attesa[1 + static_cast<int>(rng() % 12)] = raffica;
  }
}

Esito esegui_con(Motore motore, const std::vector<std::string>& args, const Copione& copione) {
  FakeConsole console;
  console.scatto = 0;  // the estimate reads 0
  prepara(console, copione);
  Esito e;
  e.stato = esegui(args, console, motore);
  e.schermo = console.schermo;
  e.attese = console.attese;
  e.tasti_restanti = console.tasti.size();
  e.in_coda_restanti = console.in_coda.size();
  if (args.size() == 3 && esiste(args[2])) e.codice = leggi(args[2]);
  return e;
}

void expect_same_screen(const ScreenModel& a, const ScreenModel& b, const std::string& caso) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      ASSERT_EQ(a.at(r, c), b.at(r, c)) << caso << " row " << r << " col " << c << "\n"
                                        << riga(a, r) << "\n"
                                        << riga(b, r);
  EXPECT_EQ(a.cursor_row(), b.cursor_row()) << caso;
  EXPECT_EQ(a.cursor_col(), b.cursor_col()) << caso;
}

class MotoreTest : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(MotoreTest, BlockEngineMatchesThePerByteLoop) {
  TempDir dir;
  const std::int64_t g = GetParam();
  std::mt19937_64 rng(20261222 + static_cast<std::uint64_t>(g));
  const std::int64_t kBlocco = static_cast<std::int64_t>(kByteLettura);
  int caso_n = static_cast<int>(g % 2);
  for (int variante = 0; variante < 3; ++variante, ++caso_n) {
    std::string a(static_cast<std::size_t>(g), '\0');
    for (auto& ch : a) ch = static_cast<char>(rng() & 0x3);
    std::string b = a;
    // Differences where the engine changes gear: block and skip edges,
    // percentage steps, time samples, the first and the last byte.
    std::set<std::int64_t> posizioni = {1, g};
    const std::int64_t passo = g / 100;
    for (std::int64_t base : {kBlocco, std::int64_t{256 * 1024}, std::int64_t{4'000'000}, passo, passo * 37})
      for (std::int64_t d : {-1, 0, 1})
        if (base > 0 && base + d >= 1 && base + d <= g) posizioni.insert(base + d);
    for (int k = 0; k < 40; ++k) posizioni.insert(1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(g)));
    if (variante == 2) {  // a dense run: a full table in every block
      for (std::int64_t p = std::max<std::int64_t>(1, g / 2); p < g / 2 + 70 && p <= g; ++p) posizioni.insert(p);
    }
    for (std::int64_t p : posizioni) b[static_cast<std::size_t>(p - 1)] ^= 0x10;
    scrivi("a.bin", a);
    scrivi("b.bin", b);

    Copione tasti;
    for (int k = 0; k < 200; ++k) {
      const int scelta = static_cast<int>(rng() % 10);
      tasti.tasti.push_back(scelta < 6 ? 'c' : scelta == 6 ? 'C' : scelta == 7 ? kEnter : scelta == 8 ? kEsc : 0);
    }
    if (variante == 1) tasti.tasti.push_front('q');
    tasti_a_caso(rng, tasti);
    std::vector<std::string> args = {"a.bin", "b.bin"};
    if (caso_n % 2 == 0) args.push_back("codice.txt");
    else args.insert(args.end(), {"x", "y"});

    const std::string nome = "size " + std::to_string(g) + " variant " + std::to_string(variante);
    const Esito veloce = esegui_con(confronta, args, tasti);
    const Esito lento = esegui_con(perbyte, args, tasti);
    EXPECT_EQ(veloce.stato, lento.stato) << nome;
    EXPECT_EQ(veloce.attese, lento.attese) << nome;
    EXPECT_EQ(veloce.codice, lento.codice) << nome;
    EXPECT_EQ(veloce.tasti_restanti, lento.tasti_restanti) << nome;
    EXPECT_EQ(veloce.in_coda_restanti, lento.in_coda_restanti) << nome;
    expect_same_screen(veloce.schermo, lento.schermo, nome);
  }
}

INSTANTIATE_TEST_SUITE_P(Grandezze, MotoreTest,
                         ::testing::Values(1, 99, 100, 150, 12345, static_cast<std::int64_t>(kByteLettura),
                                           static_cast<std::int64_t>(kByteLettura) + 1, 4'000'000, 4'000'001,
                                           8'100'000),
                         [](const auto& info) { return "size" + std::to_string(info.param); });

// A clock that moves with the comparison: one tick at each pass where the
// engine reads it, none in between, so that a wait for a block (which also
// reads it) never sees it move, and every engine sees the same times.
class OrologioConsole : public FakeConsole {
 public:
  double now() override {
    const std::int64_t p = posizione != nullptr ? std::max<std::int64_t>(*posizione - 1, 0) : 0;
    return orologio + static_cast<double>(p / kPassoTasti) * tick;
  }
  double tick = 0.004;
  std::int64_t fine = 0;  // where the last comparison ended
};

void segui_orologio(Confronto& confronto) {
  static_cast<OrologioConsole&>(confronto.esecuzione().console).posizione = &confronto.esecuzione().stato.posizione;
}

std::optional<ErroreConfronto> fine_vista(Confronto& confronto, std::optional<ErroreConfronto> r) {
  static_cast<OrologioConsole&>(confronto.esecuzione().console).fine = confronto.esecuzione().stato.posizione;
  return r;
}

template <unsigned N>
std::optional<ErroreConfronto> con_lavoratori(Confronto& confronto) {
  segui_orologio(confronto);
  confronto.imposta_lavoratori(N);
  return fine_vista(confronto, confronto.confronta());
}

std::optional<ErroreConfronto> perbyte_orologio(Confronto& confronto) {
  segui_orologio(confronto);
  return fine_vista(confronto, perbyte(confronto));
}

Esito esegui_orologio(Motore motore, const std::vector<std::string>& args, const Copione& copione) {
  OrologioConsole console;
  prepara(console, copione);
  Esito e;
  console.all_attesa = [&](const ScreenModel& s) { e.a_ogni_attesa.push_back(tutto_lo_schermo(s)); };
  e.stato = esegui(args, console, motore);
  e.schermo = console.schermo;
  e.attese = console.attese;
  e.tasti_restanti = console.tasti.size();
  e.digitati_restanti = console.digitati.size();
  e.in_coda_restanti = console.in_coda.size();
  e.kbhit_restanti = console.kbhit_falsi;
  e.posizione = console.fine;
  if (args.size() == 3 && esiste(args[2])) e.codice = leggi(args[2]);
  return e;
}

// A file of `grandezza` bytes holding `dati` at the given offsets and holes
// everywhere else.
void sparso(const std::string& nome, std::int64_t grandezza,
            const std::vector<std::pair<std::int64_t, std::string>>& dati) {
  scrivi(nome, "");
  ASSERT_EQ(::truncate(nome.c_str(), grandezza), 0);
  const int fd = ::open(nome.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const auto& [offset, byte] : dati)
    ASSERT_EQ(::pwrite(fd, byte.data(), byte.size(), offset), static_cast<ssize_t>(byte.size()));
  ::close(fd);
}

class LettoriTest : public ::testing::TestWithParam<std::int64_t> {};

// One size a case, so that each stays short even under a thread checker.
TEST_P(LettoriTest, ReadersOfAnyNumberMatchThePerByteLoopWithAMovingClockAndTypedKeys) {
  TempDir dir;
  const std::int64_t g = GetParam();
  std::mt19937_64 rng(14 + static_cast<std::uint64_t>(g));
  const std::int64_t kBlocco = static_cast<std::int64_t>(kByteLettura);
  for (int variante = 0; variante < 6; ++variante) {
    std::set<std::int64_t> posizioni = {1, g};
    const std::int64_t passo = g / 100;
    for (std::int64_t base : {kBlocco, 2 * kBlocco, 4 * kBlocco, 7 * kBlocco, 14 * kBlocco, kPassoTasti,
                              kPassoTasti + 1, std::int64_t{4'000'000}, std::int64_t{8'000'000}, passo, passo * 50,
                              passo * 99})
      for (std::int64_t d : {-1, 0, 1})
        if (base > 0 && base + d >= 1 && base + d <= g) posizioni.insert(base + d);
    // Each reader takes two blocks at a time, in turn: the edges of every
    // reader's range, where one hands over to the next.
    if (variante == 1)
      for (std::int64_t bordo = 2 * kBlocco; bordo < g; bordo += 2 * kBlocco)
        for (std::int64_t d : {0, 1}) posizioni.insert(bordo + d);
    for (int k = 0; k < 30; ++k) posizioni.insert(1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(g)));
    if (variante == 2)  // a dense run, met without stops after "q"
      for (std::int64_t p = std::max<std::int64_t>(1, g / 3); p < g / 3 + 100 && p <= g; ++p) posizioni.insert(p);
    if (variante == 5) {
      // Without stops after "q": a difference in a hundred bytes in the
      // first half, one in twenty in the second (blocks whose code the
      // readers leave to the engine), and every byte over a block and the
      // edges of its neighbours, so that tables fill at every place in a
      // burst, at block and read edges, key checks and time samples.
      for (std::int64_t p = 1; p <= g; ++p)
        if (rng() % (p <= g / 2 ? 100 : 20) == 0) posizioni.insert(p);
      for (std::int64_t p = std::max<std::int64_t>(1, 3 * kBlocco - 300); p <= std::min(g, 4 * kBlocco + 300); ++p)
        posizioni.insert(p);
    }
    if (variante == 4) {
      // Both files holes at the same places, long runs of them between
      // stretches of data that differ at their edges and inside.
      const std::int64_t inizi[] = {0, 3 * kBlocco * 2, 6 * kBlocco * 2 - 100, g - 5000};
      std::vector<std::pair<std::int64_t, std::string>> dati1, dati2;
      for (const std::int64_t inizio : inizi) {
        if (inizio < 0 || inizio >= g) continue;
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(5000, g - inizio));
        std::string tratto(n, '\0');
        for (auto& ch : tratto) ch = static_cast<char>(1 + rng() % 255);
        dati1.push_back({inizio, tratto});
        for (const std::size_t k : {std::size_t{0}, std::size_t{1}, n / 2, n - 1}) tratto[k] ^= 0x20;
        dati2.push_back({inizio, tratto});
      }
      sparso("a.bin", g, dati1);
      sparso("b.bin", g, dati2);
    } else if (variante == 3) {
      // The first file all holes but one stretch, the second data only at
      // the positions: the differences sit in holes.
      const auto tratto = static_cast<std::size_t>(std::min<std::int64_t>(g - g / 2, 5000));
      std::vector<std::pair<std::int64_t, std::string>> dati2;
      for (std::int64_t p : posizioni) dati2.push_back({p - 1, std::string(1, static_cast<char>(1 + rng() % 255))});
      sparso("a.bin", g, {{g / 2, std::string(tratto, 'h')}});
      sparso("b.bin", g, dati2);
    } else {
      std::string a(static_cast<std::size_t>(g), '\0');
      for (auto& ch : a) ch = static_cast<char>(rng() & 0x3);
      std::string b = a;
      for (std::int64_t p : posizioni) b[static_cast<std::size_t>(p - 1)] ^= 0x10;
      scrivi("a.bin", a);
      scrivi("b.bin", b);
    }
    Copione copione;
    for (int k = 0; k < 120; ++k) {
      const int scelta = static_cast<int>(rng() % 10);
      copione.tasti.push_back(scelta < 7 ? 'c' : scelta == 7 ? 'x' : scelta == 8 ? kEsc : 0);
    }
    if (variante == 1 || variante == 2 || variante == 4 || variante == 5) copione.tasti.push_front('q');
    // Keys typed ahead and at the stops, read by the key checks of the
    // passes after them; an Esc among them may end a comparison anywhere.
    tasti_a_caso(rng, copione);
    std::vector<std::string> args = {"a.bin", "b.bin"};
    if (variante != 0) args.push_back("codice.txt");
    else args.insert(args.end(), {"x", "y"});

    const std::string nome = "size " + std::to_string(g) + " variant " + std::to_string(variante);
    const Esito lento = esegui_orologio(perbyte_orologio, args, copione);
    for (const auto& [motore, quanti] : {std::pair{&con_lavoratori<1>, "1"}, std::pair{&con_lavoratori<2>, "2"},
                                         std::pair{&con_lavoratori<7>, "7"}, std::pair{&con_lavoratori<0>, "all"}}) {
      const Esito veloce = esegui_orologio(motore, args, copione);
      const std::string caso = nome + " readers " + quanti;
      EXPECT_EQ(veloce.stato, lento.stato) << caso;
      EXPECT_EQ(veloce.attese, lento.attese) << caso;
      EXPECT_EQ(veloce.codice, lento.codice) << caso;
      EXPECT_EQ(veloce.tasti_restanti, lento.tasti_restanti) << caso;
      EXPECT_EQ(veloce.in_coda_restanti, lento.in_coda_restanti) << caso;
      EXPECT_EQ(veloce.posizione, lento.posizione) << caso;
      EXPECT_TRUE(veloce.a_ogni_attesa == lento.a_ogni_attesa) << caso << ": the screen at some wait for a key";
      expect_same_screen(veloce.schermo, lento.schermo, caso);
    }
  }
}

// With 2 readers the ring holds 4 blocks, with 7 14: its turns are where
// one reader's range meets the next.
INSTANTIATE_TEST_SUITE_P(Grandezze, LettoriTest,
                         ::testing::Values(1, 100, static_cast<std::int64_t>(kByteLettura) + 1,
                                           4 * static_cast<std::int64_t>(kByteLettura), 4'000'001, 9'000'000),
                         [](const auto& info) { return "size" + std::to_string(info.param); });

// Keys typed while a long run is compared reach the engine only when it
// looks, a little later than the per-byte loop would see them; the loop
// given them at the pass where the engine read them does all the same.
TEST(TastiDuranteIlConfrontoTest, AKeyTypedMidRunActsAtThePassOfTheLookThatReadIt) {
  TempDir dir;
  const std::int64_t g = 9'000'000;
  std::string a(static_cast<std::size_t>(g), 'a');
  std::string b = a;
  for (const std::int64_t p : {std::int64_t{10}, std::int64_t{6'000'000}, g}) b[static_cast<std::size_t>(p - 1)] = 'b';
  scrivi("a.bin", a);
  scrivi("b.bin", b);
  struct Caso {
    std::vector<std::string> args;
    std::int64_t dove;
    std::vector<int> tasti;  // the Esc last
  };
  const std::vector<std::string> stampa = {"a.bin", "b.bin", "x", "y"};
  const std::vector<std::string> salva = {"a.bin", "b.bin", "codice.txt"};
  const Caso casi[] = {
      {stampa, 3'000'000, {kEsc}},
      {salva, 3'000'000, {'x', 0, 72, kEsc}},
      {salva, 7'777'777, {kEsc}},
      {stampa, 20, {'x', kEsc}},
  };
  for (const Caso& caso : casi) {
    for (const bool comunque : {false, true}) {
      const std::string nome = std::to_string(caso.dove) + " " + std::to_string(caso.tasti.size()) + " keys " +
                               std::to_string(caso.args.size()) + " names" + (comunque ? " after q" : "");
      Copione copione;
      copione.tasti = {comunque ? 'q' : 'c', 'c', 'c'};
      copione.alla_posizione[caso.dove] = caso.tasti;
      for (const auto& [motore, quanti] : {std::pair{&con_lavoratori<1>, "1"}, std::pair{&con_lavoratori<2>, "2"}}) {
        const Esito veloce = esegui_orologio(motore, caso.args, copione);
        const std::string quale = nome + " readers " + quanti;
        // Read within the few mebibytes between two looks, and the Esc at
        // the look's own pass.
        ASSERT_GE(veloce.posizione, caso.dove) << quale;
        EXPECT_LT(veloce.posizione, caso.dove + 4 * kPassoTasti) << quale;
        EXPECT_EQ(veloce.in_coda_restanti, 0u) << quale;
        Copione allora = copione;
        allora.alla_posizione.clear();
        // One pass a key, an extended key's two codes in one.
        const auto passi = static_cast<std::int64_t>(caso.tasti.size() - std::ranges::count(caso.tasti, 0));
        allora.alla_posizione[veloce.posizione - passi + 1] = caso.tasti;
        const Esito lento = esegui_orologio(perbyte_orologio, caso.args, allora);
        EXPECT_EQ(veloce.posizione, lento.posizione) << quale;
        EXPECT_EQ(veloce.stato, lento.stato) << quale;
        EXPECT_EQ(veloce.attese, lento.attese) << quale;
        EXPECT_EQ(veloce.codice, lento.codice) << quale;
        EXPECT_EQ(veloce.tasti_restanti, lento.tasti_restanti) << quale;
        expect_same_screen(veloce.schermo, lento.schermo, quale);
      }
    }
  }
}

// What a terminal would be drawn from at every refresh, and what the user
// sees at every stop, over a directory of pairs of many sizes: small ones
// pass several percentage steps between two key checks.
struct Viste {
  int stato = 0;
  std::vector<std::string> ridisegni;
  std::vector<std::string> attese;
  std::string finale;
  std::vector<std::string> codici;  // name and bytes of each code file
};

// The block engine on this thread alone: a wait for the readers would read
// the clock, which here moves at every reading.
std::optional<ErroreConfronto> senza_lettori(Confronto& confronto) {
  confronto.imposta_lavoratori(1);
  return confronto.confronta();
}

Viste viste_di_una_cartella(Motore motore, const std::vector<std::string>& cartelle, const std::deque<int>& tasti,
                            const std::map<int, std::vector<int>>& alla_attesa, double scatto) {
  FakeConsole console;
  console.tasti = tasti;
  console.alla_attesa = alla_attesa;
  console.scatto = scatto;
  Viste v;
  console.al_ridisegno = [&](const ScreenModel& s) { v.ridisegni.push_back(tutto_lo_schermo(s)); };
  console.all_attesa = [&](const ScreenModel& s) { v.attese.push_back(tutto_lo_schermo(s)); };
  TempDir uscita;
  v.stato = esegui(cartelle, console, motore);
  v.finale = tutto_lo_schermo(console.schermo);
  std::set<std::string> nomi;
  for (const auto& e : std::filesystem::directory_iterator(uscita.path())) nomi.insert(e.path().filename().string());
  for (const std::string& nome : nomi) v.codici.push_back(nome + "\n" + leggi(nome));
  return v;
}

TEST(CartellaVisteTest, EveryRefreshAndStopOfADirectoryShowsWhatThePerByteLoopShows) {
  TempDir dir;
  ASSERT_EQ(::mkdir("uno", 0755), 0);
  ASSERT_EQ(::mkdir("due", 0755), 0);
  std::mt19937_64 rng(41);
  // Sizes around the percentage steps (under 100 bytes one step is several
  // percent), a block, and a pair the readers take.
  const std::vector<std::int64_t> grandezze = {4'200'000, 1, 2, 41, 99, 100, 101, 150, 4096, 12345, 70'000,
                                               static_cast<std::int64_t>(kByteLettura) + 7};
  for (std::size_t i = 0; i < grandezze.size(); ++i) {
    const auto g = static_cast<std::size_t>(grandezze[i]);
    std::string a(g, '\0');
    for (auto& ch : a) ch = static_cast<char>(rng() & 0xFF);
    std::string b = a;
    // Every third pair equal (the first: its time sample is seen at a later
    // key check); the others differ at a few places, the first and last
    // byte among them, and at the edge of a percentage step.
    if (i % 3 != 0) {
      std::set<std::size_t> dove = {0, g - 1, g / 100, g / 2};
      for (int k = 0; k < 3; ++k) dove.insert(rng() % g);
      for (const std::size_t d : dove) b[d] = static_cast<char>(b[d] ^ 0x5A);
    }
    std::string nome = "f";  // piece by piece: a chain of + trips a false -Wrestrict of GCC 12 at -O3
    nome += std::to_string(100 + i);
    nome += ".bin";
    scrivi("uno/" + nome, a);
    scrivi("due/" + nome, b);
  }
  struct Caso {
    const char* nome;
    std::deque<int> tasti;
    std::map<int, std::vector<int>> alla_attesa;  // bursts, the print-mode question being the first wait
  };
  const std::vector<Caso> casi = {
      {"answered c at every stop", std::deque<int>(400, 'c'), {}},
      {"q at the first stop", {'q'}, {}},
      {"e at the first stop of each pair", std::deque<int>(40, 'e'), {}},
      {"Esc at the fifth stop", {'c', 'c', 'c', 'c', kEsc}, {}},
      {"keys typed ahead of the first pair", std::deque<int>(400, 'c'), {{1, {kEnter, 'x', 0, 72, 'y'}}}},
      {"Esc typed ahead of the first pair", {}, {{1, {kEnter, kEsc}}}},
      {"c and Esc in one burst at the third stop", std::deque<int>(400, 'c'), {{4, {'c', kEsc}}}},
      {"c c x in one burst at each of three stops", std::deque<int>(400, 'c'),
       {{2, {'c', 'c', 'x'}}, {4, {'c', 'c', 'x'}}, {7, {'c', 'c', 'x'}}}},
  };
  for (const Caso& caso : casi) {
    for (const double scatto : {0.004, 0.011}) {
      std::deque<int> tasti = caso.tasti;
      if (!caso.alla_attesa.contains(1)) tasti.push_front(kEnter);  // the print-mode question of two names
      const std::vector<std::string> cartelle = {dir / "uno", dir / "due"};
      const Viste veloce = viste_di_una_cartella(senza_lettori, cartelle, tasti, caso.alla_attesa, scatto);
      const Viste lento = viste_di_una_cartella(perbyte, cartelle, tasti, caso.alla_attesa, scatto);
      const std::string quale = std::string(caso.nome) + ", clock step " + std::to_string(scatto);
      EXPECT_EQ(veloce.stato, lento.stato) << quale;
      EXPECT_GE(lento.attese.size(), 1u) << quale;
      if (std::string_view(caso.nome).starts_with("Esc typed ahead")) {
        // Read by the first pass: every pair still gets its code file.
        EXPECT_EQ(lento.codici.size(), grandezze.size()) << quale;
      } else {
        EXPECT_GT(lento.ridisegni.size(), 1u) << quale;
      }
      EXPECT_TRUE(veloce.ridisegni == lento.ridisegni)
          << quale << ": " << veloce.ridisegni.size() << " refreshes against " << lento.ridisegni.size();
      EXPECT_TRUE(veloce.attese == lento.attese) << quale << ": the screen at some stop";
      EXPECT_EQ(veloce.finale, lento.finale) << quale;
      EXPECT_EQ(veloce.codici, lento.codici) << quale;
    }
  }
}

class ConfrontoTest : public ::testing::Test {
 protected:
  // Two files of n bytes differing at the given 1-based positions; the
  // first file holds `valore` there.
  void coppia(std::int64_t n, const std::vector<std::int64_t>& diff, char valore = 'A') {
    std::string a(static_cast<std::size_t>(n), 'x');
    std::string b = a;
    for (auto p : diff) {
      a[static_cast<std::size_t>(p - 1)] = valore;
      b[static_cast<std::size_t>(p - 1)] = 'y';
    }
    scrivi("a.bin", a);
    scrivi("b.bin", b);
  }
  int run(std::vector<std::string> args) { return esegui(args, console); }
  const ScreenModel& s() { return console.schermo; }

  TempDir dir;
  FakeConsole console;
};

constexpr const char* kDomanda = "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?";

TEST_F(ConfrontoTest, TheStopShowsTheQuestionWithTheCountBeforeIt) {
  coppia(12345, {6000, 7000});
  std::vector<std::string> viste;
  console.all_attesa = [&](const ScreenModel& m) {
    viste.push_back(riga(m, 6));
    EXPECT_EQ(riga(m, 8, 3), kDomanda);
    for (int c = 3; c <= 70; ++c) EXPECT_EQ(m.at(8, c).attribute, 4);
    EXPECT_EQ(m.cursor_row(), 8);
    EXPECT_EQ(m.cursor_col(), 3);
    // 6000 / 123 = 48 percent: cells 3 to 27 lit, 28 still grey; then
    // 7000 / 123 = 56: up to 31.
    const int ultima = viste.size() == 1 ? 27 : 31;
    for (int c = 3; c <= ultima; ++c) EXPECT_EQ(m.at(4, c).attribute, 3) << c;
    EXPECT_EQ(m.at(4, ultima + 1).attribute, 8);
  };
  console.tasti = {'c', 'c'};
  EXPECT_EQ(run({"a.bin", "b.bin", "codice.txt"}), 0);
  ASSERT_EQ(viste.size(), 2u);
  EXPECT_EQ(viste[0], "   48%");
  const std::string fino_a_25(19, ' ');
  EXPECT_EQ(viste[1], "   56%" + fino_a_25 + "Differenze trovate finora: 1");
  EXPECT_EQ(riga(s(), 8), "") << "row 8 blanked after c";
  EXPECT_EQ(riga(s(), 6), "   100%" + fino_a_25.substr(1) + "Differenze trovate finora: 2");
}

struct CasoRisposta {
  const char* nome;
  std::deque<int> tasti;
  int attese;         // keys read
  int diff_contate;   // on row 9
  bool domanda_resta; // row 8 keeps the question
};

// Printed by name: the raw bytes of a case would show its padding.
void PrintTo(const CasoRisposta& caso, std::ostream* os) { *os << caso.nome; }


class RispostaTest : public ConfrontoTest, public ::testing::WithParamInterface<CasoRisposta> {};

TEST_P(RispostaTest, AnswersAtTheStop) {
  coppia(1000, {10, 20, 30});
  console.tasti = GetParam().tasti;
  EXPECT_EQ(run({"a.bin", "b.bin", "x", "y"}), 0);
  EXPECT_EQ(console.attese, GetParam().attese);
  EXPECT_EQ(riga(s(), 9, 3), "I file sono diversi! Differenze:" + std::to_string(GetParam().diff_contate));
  EXPECT_EQ(riga(s(), 8, 3), GetParam().domanda_resta ? kDomanda : "");
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, RispostaTest,
    ::testing::Values(
        CasoRisposta{"ContinueAtEach", {'c', 'c', 'c'}, 3, 3, false},
        CasoRisposta{"QuitStoppingAtFirst", {'q'}, 1, 3, false},
        CasoRisposta{"EndAtSecond", {'c', 'e'}, 2, 2, true},
        CasoRisposta{"IgnoredKeysFirst", {'C', 'Q', 'E', kEnter, kEsc, ' ', 0, 72, 'e'}, 9, 1, true}),
    [](const auto& info) { return std::string(info.param.nome); });

// Keys typed ahead and in bursts go as the per-byte loop takes them: one
// a pass, read and dropped by the passes before a stop; what is left waits
// for the question.
TEST_F(ConfrontoTest, KeysTypedAheadAreReadOneAPassBeforeAnyQuestion) {
  struct Caso {
    const char* nome;
    std::vector<std::int64_t> diff;  // in 1,000 bytes
    std::deque<int> in_coda;
    std::map<int, std::vector<int>> alla_attesa;
    std::deque<int> tasti;
    int stato;
    int attese;
    std::string riga8;
    std::string riga9;
  };
  const std::string nessuna = "Non ho potuto leggere la risposta: l'ingresso \x8A finito.";
  const Caso casi[] = {
      {"c ahead is read by pass 1; the stop finds no key", {500}, {'c'}, {}, {}, 1, 2, kDomanda, nessuna},
      {"x c ahead, read by passes 1 and 2", {500}, {'x', 'c'}, {}, {}, 1, 3, kDomanda, nessuna},
      {"c ahead of a stop at pass 1 answers it", {1}, {'c'}, {}, {}, 0, 1, "",
       "I file sono diversi! Differenze:1"},
      {"x c ahead of a stop at pass 2: c answers it", {2}, {'x', 'c'}, {}, {}, 0, 2, "",
       "I file sono diversi! Differenze:1"},
      {"Esc ahead ends the run after pass 1", {}, {kEsc}, {}, {}, 0, 1, "",
       "Confronto interrotto: nessuna differenza nel primo byte."},
      {"an extended key and Esc ahead: passes 1 and 2", {}, {0, 72, kEsc}, {}, {}, 0, 3, "",
       "Confronto interrotto: nessuna differenza nei primi 2 byte."},
      {"c c at the stop at 2: the second is read by pass 2", {2, 3}, {}, {{1, {'c', 'c'}}}, {'e'}, 0, 3, kDomanda,
       "I file sono diversi! Differenze:2"},
      {"c Esc at the stop at 2: Esc read by pass 2", {2, 3}, {}, {{1, {'c', kEsc}}}, {'c'}, 0, 2, "",
       "I file sono diversi! Differenze:1"},
      {"c x Esc at the stop at 2: x read by pass 2, Esc ignored by the question at 3", {2, 3}, {},
       {{1, {'c', 'x', kEsc}}}, {'c'}, 0, 4, "", "I file sono diversi! Differenze:2"},
      {"e Esc at the stop: the pass reads Esc, the run ends there", {2, 3}, {}, {{1, {'e', kEsc}}}, {}, 0, 2,
       kDomanda, "I file sono diversi! Differenze:1"},
  };
  for (const Caso& caso : casi) {
    for (const auto& [motore, quale] : {std::pair{&confronta, "engine"}, std::pair{&perbyte, "per-byte loop"}}) {
      SCOPED_TRACE(std::string(caso.nome) + ", " + quale);
      console = FakeConsole{};
      coppia(1000, caso.diff);
      console.in_coda = caso.in_coda;
      console.alla_attesa = caso.alla_attesa;
      console.tasti = caso.tasti;
      EXPECT_EQ(esegui({"a.bin", "b.bin", "x", "y"}, console, motore), caso.stato);
      EXPECT_EQ(console.attese, caso.attese);
      EXPECT_EQ(riga(s(), 8, 3), caso.riga8);
      EXPECT_EQ(riga(s(), 9, 3), caso.riga9);
      EXPECT_TRUE(console.in_coda.empty());
    }
  }
}

// No key can come at a stop: the comparison does not hold. The run ends
// early, without a final report, and leaves no code in the code file.
TEST_F(ConfrontoTest, NoAnswerAtAStopEndsTheRunEarly) {
  struct Caso {
    std::vector<std::string> args;
    std::string seconda;
  };
  const Caso casi[] = {
      {{"a.bin", "b.bin", "x", "y"}, "Il confronto non \x8A finito."},
      {{"a.bin", "b.bin", "codice.txt"}, "Il confronto non \x8A finito e il codice non \x8A stato salvato."},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.args.size());
    console = test::FakeConsole{};
    coppia(1000, {10, 20, 30});
    console.tasti = {'c'};
    EXPECT_EQ(run(caso.args), 1);
    EXPECT_EQ(console.attese, 2);
    EXPECT_EQ(riga(s(), 8, 3), kDomanda);
    EXPECT_EQ(riga(s(), 9, 3), "Non ho potuto leggere la risposta: l'ingresso \x8A finito.");
    EXPECT_EQ(riga(s(), 10, 3), caso.seconda);
    EXPECT_EQ(riga(s(), 11), "");
    // Save mode leaves its code file as the start-up made it: empty.
    if (caso.args.size() == 3) {
      EXPECT_EQ(leggi("codice.txt"), "");
    } else {
      EXPECT_FALSE(esiste("codice.txt"));
    }
    EXPECT_EQ(nomi_nascosti(), std::vector<std::string>{});
  }
}

TEST_F(ConfrontoTest, EscDuringTheComparisonEndsItThere) {
  coppia(30'000'000, {5, 29'999'000});
  console.tasti = {'c'};
  // Typed while the first stop waits, so that however many looks at the
  // keys the wait for the first blocks took, Esc comes after that stop.
  console.all_attesa = [&](const ScreenModel&) { console.digitati = {kEsc}; };
  console.scatto = 0.02;
  EXPECT_EQ(run({"a.bin", "b.bin", "x", "y"}), 0);
  EXPECT_EQ(riga(s(), 9, 3), "I file sono diversi! Differenze:1") << "the last difference was never reached";
  EXPECT_EQ(riga(s(), 12, 4), "5-65");
}

TEST_F(ConfrontoTest, OtherKeysDuringTheComparisonDoNothing) {
  coppia(9'000'000, {8'999'999});
  console.digitati = {'x', 0, 72, 'e'};
  console.scatto = 0.02;
  console.tasti = {'c'};
  EXPECT_EQ(run({"a.bin", "b.bin", "x", "y"}), 0);
  EXPECT_TRUE(console.digitati.empty()) << "each key read by a key check";
  EXPECT_EQ(console.attese, 5);
  EXPECT_EQ(riga(s(), 12, 4), "BLjh-65");
}

TEST_F(ConfrontoTest, PrintModeEndsWhenTheTableFills) {
  std::vector<std::int64_t> diff;
  for (int i = 1; i <= 35; ++i) diff.push_back(i * 10);
  coppia(1000, diff, '\x07');
  console.tasti = {'q'};
  EXPECT_EQ(run({"a.bin", "b.bin", "x", "y"}), 0);
  EXPECT_EQ(riga(s(), 9, 3), "I file sono diversi! Differenze:30");
  EXPECT_EQ(riga(s(), 11, 3), "Codice di correzione:");
  // 30 records, 10 to 300 in base 62, each with the value 7.
  const std::string elenco = testo(s(), 12, 4, 79) + testo(s(), 13, 0, 79) + testo(s(), 14, 0, 79);
  EXPECT_EQ(elenco.substr(0, 12), "a-7-k-7-u-7-");
  EXPECT_NE(elenco.find("4Q-7 "), std::string::npos) << elenco;  // 300 = 4*62 + 52
}

TEST_F(ConfrontoTest, TheThirtiethStopIsAskedEvenWhenTheTableIsFull) {
  std::vector<std::int64_t> diff;
  for (int i = 1; i <= 31; ++i) diff.push_back(i);
  coppia(100, diff);
  console.tasti = std::deque<int>(30, 'c');
  EXPECT_EQ(run({"a.bin", "b.bin", "x", "y"}), 0);
  EXPECT_EQ(console.attese, 30);
  EXPECT_EQ(riga(s(), 9, 3), "I file sono diversi! Differenze:30");
}

struct CasoCambiato {
  const char* nome;
  std::function<void()> cambia;  // at the first stop
  std::vector<std::string> args;
  std::string riga9;
  std::string riga10;  // empty: not checked
};
void PrintTo(const CasoCambiato& caso, std::ostream* os) { *os << caso.nome; }

class CambiatoTest : public ConfrontoTest, public ::testing::WithParamInterface<CasoCambiato> {};

TEST_P(CambiatoTest, AFileThatChangesWhileComparedIsAnErrorAndLeavesNoCodeFile) {
  const CasoCambiato& caso = GetParam();
  coppia(3'000'000, {10});
  console.all_attesa = [&](const ScreenModel&) { caso.cambia(); };
  console.tasti = {'c'};
  EXPECT_EQ(run(caso.args), 1);
  EXPECT_EQ(riga(s(), 9, 3), caso.riga9);
  EXPECT_NE(riga(s(), 9, 3).find("cambiato"), std::string::npos);
  if (!caso.riga10.empty()) {
    EXPECT_EQ(riga(s(), 10, 3), caso.riga10);
    EXPECT_EQ(s().cursor_row(), 11);
  }
  if (caso.args.size() == 3) {
    EXPECT_EQ(leggi("codice.txt"), "") << "a code of a run that is no good is not kept";
    EXPECT_EQ(nomi_nascosti(), std::vector<std::string>{}) << "the temporary file is gone";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tabella, CambiatoTest,
    ::testing::Values(
        CasoCambiato{"FirstShrinks", [] { ASSERT_EQ(::truncate("a.bin", 100), 0); }, {"a.bin", "b.bin", "codice.txt"},
                     "Il primo file 'a.bin' \x8A cambiato durante il confronto.",
                     "Il confronto non vale e il codice non \x8A stato salvato."},
        CasoCambiato{"SecondGrows", [] { scrivi("b.bin", std::string(3'000'001, 'x')); }, {"a.bin", "b.bin", "x", "y"},
                     "Il secondo file 'b.bin' \x8A cambiato durante il confronto.", ""}),
    [](const auto& info) { return std::string(info.param.nome); });

// Changes that no read can see, because the bytes they touch were read
// already: the last look at both files, as the comparison ends, finds them.
TEST_F(ConfrontoTest, AChangeToBytesAlreadyReadIsFoundWhenTheComparisonEnds) {
  struct Caso {
    const char* nome;
    std::function<void()> cambia;
    std::string messaggio;
  };
  const std::string primo = "Il primo file 'a.bin' \x8A cambiato durante il confronto.";
  const std::string secondo = "Il secondo file 'b.bin' \x8A cambiato durante il confronto.";
  const auto aggiungi = [](const char* nome) {
    std::ofstream out(nome, std::ios::binary | std::ios::app);
    out << "+";
  };
  const auto riscrivi = [](const char* nome) {
    std::fstream f(nome, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(5);
    f << 'Z';
    f.close();
    // A later modification time, even where the clock's steps are coarse.
    const timespec piu_tardi[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, nome, piu_tardi, 0), 0);
  };
  const Caso casi[] = {
      {"SecondCutShort", [] { ASSERT_EQ(::truncate("b.bin", 3000), 0); }, secondo},
      {"FirstGrown", [&] { aggiungi("a.bin"); }, primo},
      {"SecondRewrittenInPlace", [&] { riscrivi("b.bin"); }, secondo},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.nome);
    console = FakeConsole{};
    coppia(20'000, {10, 15'000, 19'000});
    bool fatto = false;
    console.all_attesa = [&](const ScreenModel&) {
      if (!fatto) caso.cambia();
      fatto = true;
    };
    console.tasti = {'c', 'c', 'c'};
    EXPECT_EQ(run({"a.bin", "b.bin", "codice.txt"}), 1);
    EXPECT_EQ(console.attese, 3) << "the stops go on: nothing read shows the change";
    EXPECT_EQ(riga(s(), 9, 3), caso.messaggio);
    EXPECT_EQ(riga(s(), 10, 3), "Il confronto non vale e il codice non \x8A stato salvato.");
    EXPECT_EQ(leggi("codice.txt"), "");
    EXPECT_EQ(nomi_nascosti(), std::vector<std::string>{});
  }
}

// Esc before the last byte, with no difference met: the run never says the
// files are equal; it says how far it got.
TEST_F(ConfrontoTest, ACutShortRunSaysHowFarItGotAndNeverFilesEqual) {
  struct Caso {
    int kbhit_falsi;  // a key check after every pass: the Esc is seen by the one after these
    std::string riga9;
  };
  const Caso casi[] = {
      {0, "Confronto interrotto: nessuna differenza nel primo byte."},
      {1, "Confronto interrotto: nessuna differenza nei primi 2 byte."},
      {1'048'576, "Confronto interrotto: nessuna differenza nei primi 1048577 byte."},
  };
  for (const Caso& caso : casi) {
    for (const bool salva : {true, false}) {
      SCOPED_TRACE(caso.riga9);
      console = FakeConsole{};
      coppia(1'500'000, {1'500'000});
      console.digitati = {kEsc};
      console.kbhit_falsi = caso.kbhit_falsi;
      console.scatto = 0.02;
      const std::vector<std::string> args =
          salva ? std::vector<std::string>{"a.bin", "b.bin", "codice.txt"} : std::vector<std::string>{"a.bin", "b.bin", "x", "y"};
      EXPECT_EQ(esegui(args, console, perbyte), 0);
      EXPECT_EQ(riga(s(), 9, 3), caso.riga9);
      for (int c = 3; c < 3 + static_cast<int>(caso.riga9.size()); ++c) EXPECT_EQ(s().at(9, c).attribute, 3) << c;
      EXPECT_EQ(riga(s(), 11), "");
      if (salva) {
        EXPECT_EQ(leggi("codice.txt").size(), 361u) << "a code of no records, as today";
      }
    }
  }
  // The block engine gets as far as its own key checks let it.
  console = FakeConsole{};
  coppia(3'000'000, {3'000'000});
  console.digitati = {kEsc};
  console.scatto = 0.02;
  EXPECT_EQ(run({"a.bin", "b.bin", "x", "y"}), 0);
  EXPECT_TRUE(riga(s(), 9, 3).starts_with("Confronto interrotto: nessuna differenza ")) << riga(s(), 9, 3);
}

TEST_F(ConfrontoTest, WithoutStopsNoKeyIsReadAndEveryDifferenceIsRecorded) {
  coppia(100'000, {10, 50'000, 99'999});
  console.digitati = {kEsc};  // typed, never read
  console.scatto = 0.02;
  Opzioni senza;
  senza.senza_fermate = true;
  EXPECT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console, senza), 0);
  EXPECT_EQ(console.attese, 0);
  EXPECT_EQ(console.digitati.size(), 1u);
  EXPECT_EQ(riga(s(), 8), "") << "no question";
  EXPECT_EQ(riga(s(), 9, 3), "I file sono diversi! Differenze:3");
  EXPECT_EQ(leggi("codice.txt").size(), 361u);

  // Two names: print mode without the question.
  console = FakeConsole{};
  EXPECT_EQ(esegui({"a.bin", "b.bin"}, console, senza), 0);
  EXPECT_EQ(console.attese, 0);
  EXPECT_EQ(riga(s(), 11, 3), "Codice di correzione:");
  EXPECT_EQ(riga(s(), 12, 4), "a-65-d0s-65-q0T-65");
}

// A pair past the code's last position is compared as far as the code
// goes, and said so: no "equal" for the bytes past it.
TEST_F(ConfrontoTest, APairBeyondSevenDigitsIsComparedAsFarAsTheCodeGoes) {
  scrivi("a.bin", "");
  scrivi("b.bin", "");
  const off_t oltre = static_cast<off_t>(kPosizioneMassima) + 1;
  if (::truncate("a.bin", oltre) != 0 || ::truncate("b.bin", oltre) != 0) GTEST_SKIP() << "no sparse files here";
  EXPECT_EQ(run({"a.bin", "b.bin", "codice.txt"}), 0);
  EXPECT_EQ(riga(s(), 9, 3), "Nessuna differenza nei primi 3521614606207 byte.");
  EXPECT_EQ(riga(s(), 10, 3), "Il codice arriva solo a 3521614606207 byte: il resto non \x8A confrontato.");
}

// Reads of the pool held back past an offset, as on a disk that stalls: until
// the test lets them go, or for ten seconds, so that an engine that waited
// for them fails the test instead of hanging it.
class Trattenute {
 public:
  void trattieni(FakeFileSystem& fs, off_t da) {
    fs.prima_di_pread = [this, da](const std::string&, off_t offset) {
      if (offset < da) return;
      std::unique_lock lock(m_);
      ++dentro_;
      entrata_.notify_all();
      if (!via_.wait_for(lock, std::chrono::seconds(10), [&] { return rilasciate_; })) scadute_ = true;
      --dentro_;
    };
  }
  // True when a read is held now and none was let go by the time limit;
  // waits (boundedly) for a reader to get there.
  bool trattenuta_ora() {
    std::unique_lock lock(m_);
    if (rilasciate_) return false;  // none will be held again
    entrata_.wait_for(lock, std::chrono::seconds(10), [&] { return dentro_ > 0; });
    return dentro_ > 0 && !scadute_;
  }
  void rilascia() {
    std::lock_guard lock(m_);
    rilasciate_ = true;
    via_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable entrata_, via_;
  int dentro_ = 0;
  bool rilasciate_ = false;
  bool scadute_ = false;
};

class TrattenutaConsole : public FakeConsole {
 public:
  Trattenute trattenute;
  bool trattenuta_alla_fine = false;
};

// Two readers; whether one was still held when the comparison ended.
std::optional<ErroreConfronto> due_lettori(Confronto& confronto) {
  confronto.imposta_lavoratori(2);
  const std::optional<ErroreConfronto> r = confronto.confronta();
  auto& console = static_cast<TrattenutaConsole&>(confronto.esecuzione().console);
  console.trattenuta_alla_fine = console.trattenute.trattenuta_ora();
  console.trattenute.rilascia();
  return r;
}

class LettoriTrattenutiTest : public ::testing::Test, public FileFinti {
 protected:
  void SetUp() override {
    std::string a(8 << 20, 'x');
    std::string b = a;
    b[999] = 'y';
    scrivi("a.bin", a);
    scrivi("b.bin", b);
    // The first read of two blocks comes; those after it are held.
    console.trattenute.trattieni(file_system, static_cast<off_t>(2 * kByteLettura));
  }
  const ScreenModel& s() { return console.schermo; }
  TrattenutaConsole console;
};

TEST_F(LettoriTrattenutiTest, EscEndsTheComparisonWhileAReaderIsStillHeld) {
  scrivi("b.bin", leggi("a.bin"));
  console.digitati = {kEsc};
  console.kbhit_falsi = 1;  // the key check at the first pass says no
  EXPECT_EQ(esegui({"a.bin", "b.bin", "x", "y"}, console, Opzioni{}, file_system, due_lettori), 0);
  EXPECT_TRUE(console.trattenuta_alla_fine) << "the engine waited for the held reads";
  EXPECT_EQ(riga(s(), 9, 3), "Confronto interrotto: nessuna differenza nei primi 524288 byte.")
      << "as far as the reads that came";
  EXPECT_TRUE(console.digitati.empty());
}

// Typed only once the wait has looked at the keys a few times, with every
// pass compared before it: read as the next pass's key, and it ends the run.
TEST_F(LettoriTrattenutiTest, EscTypedWhileNothingIsComparedEndsItStill) {
  scrivi("b.bin", leggi("a.bin"));
  console.digitati = {'x', kEsc};
  console.kbhit_falsi = 6;
  EXPECT_EQ(esegui({"a.bin", "b.bin", "x", "y"}, console, Opzioni{}, file_system, due_lettori), 0);
  EXPECT_TRUE(console.trattenuta_alla_fine) << "the engine waited for the held reads";
  EXPECT_EQ(riga(s(), 9, 3), "Confronto interrotto: nessuna differenza nei primi 524288 byte.");
  EXPECT_TRUE(console.digitati.empty());
}

TEST_F(LettoriTrattenutiTest, AStopAtADifferenceAsksWhileTheReadsAheadAreHeld) {
  bool trattenuta_alla_domanda = false;
  console.all_attesa = [&](const ScreenModel&) {
    trattenuta_alla_domanda = console.trattenute.trattenuta_ora();
    console.trattenute.rilascia();
  };
  console.tasti = {'e'};
  EXPECT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console, Opzioni{}, file_system, due_lettori), 0);
  EXPECT_TRUE(trattenuta_alla_domanda) << "the stop waited for the reads ahead";
  EXPECT_EQ(console.attese, 1);
  EXPECT_EQ(riga(s(), 9, 3), "I file sono diversi! Differenze:1");
}

// The cores this thread may run on, as the engine asks for them; the mask
// comes back when the object goes.
class SoloUnCore {
 public:
  SoloUnCore() {
    CPU_ZERO(&prima_);
    ok_ = ::sched_getaffinity(0, sizeof prima_, &prima_) == 0;
    if (!ok_) return;
    cpu_set_t uno;
    CPU_ZERO(&uno);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &prima_)) {
        CPU_SET(c, &uno);
        break;
      }
    ok_ = ::sched_setaffinity(0, sizeof uno, &uno) == 0;
  }
  ~SoloUnCore() {
    if (ok_) ::sched_setaffinity(0, sizeof prima_, &prima_);
  }
  bool ok() const { return ok_; }
  static int prima_del_test() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  }

 private:
  cpu_set_t prima_;
  bool ok_ = false;
};

class CoriTest : public ::testing::Test, public FileFinti {
 protected:
  // A pair big enough for the pool; the reads of the first file on this
  // thread and on the pool's.
  std::pair<int, int> letture() {
    std::string a(8 << 20, 'x');
    std::string b = a;
    b[(6 << 20) + 5] = 'y';
    scrivi("a.bin", a);
    scrivi("b.bin", b);
    FakeConsole console;
    console.tasti = {'c'};
    const int prima_read = file_system.chiamate(Chiamata::read, "a.bin");
    const int prima_pread = file_system.chiamate(Chiamata::pread, "a.bin");
    EXPECT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console, Opzioni{}, file_system), 0);
    EXPECT_EQ(riga(console.schermo, 9, 3), "I file sono diversi! Differenze:1");
    EXPECT_EQ(leggi("codice.txt").size(), 361u);
    return {file_system.chiamate(Chiamata::read, "a.bin") - prima_read,
            file_system.chiamate(Chiamata::pread, "a.bin") - prima_pread};
  }
};

TEST_F(CoriTest, OneCoreAllowedReadsOnThisThreadWithTheEngineAsWithThePool) {
  const int cori = SoloUnCore::prima_del_test();
  {
    SoloUnCore uno;
    if (!uno.ok()) GTEST_SKIP() << "the cores cannot be chosen here";
    EXPECT_EQ(available_cores(), 1u);
    const auto [read, pread] = letture();
    EXPECT_EQ(read, 0) << "the blocks come from the engine's readers";
    EXPECT_EQ(pread, 16) << "every read of the first file, two blocks each";
  }
  EXPECT_EQ(available_cores(), static_cast<unsigned>(cori)) << "the cores this process may run on";
  if (cori > 1) {
    const auto [read, pread] = letture();
    EXPECT_EQ(read, 0);
    EXPECT_GT(pread, 0) << "more cores, and the pool reads";
  }
}

// On one core as on many, holes of both files are not read: a sparse pair
// of 64 MiB with one block of data costs the reads of that block.
TEST_F(CoriTest, OneCoreAllowedPassesOverHolesAsThePoolDoes) {
  SoloUnCore uno;
  if (!uno.ok()) GTEST_SKIP() << "the cores cannot be chosen here";
  constexpr off_t kGrandezza = 64 << 20;
  for (const char* nome : {"a.bin", "b.bin"}) {
    scrivi(nome, "");
    ASSERT_EQ(::truncate(p(nome).c_str(), kGrandezza), 0);
  }
  {
    const int fd = ::open(p("b.bin").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "y", 1, 40 << 20), 1);
    ::close(fd);
  }
  struct stat st {};
  ASSERT_EQ(::stat(p("b.bin").c_str(), &st), 0);
  if (st.st_blocks * 512 >= kGrandezza) GTEST_SKIP() << "this file system keeps no holes";
  FakeConsole console;
  console.tasti = {'c'};
  EXPECT_EQ(esegui({"a.bin", "b.bin", "codice.txt"}, console, Opzioni{}, file_system), 0);
  EXPECT_EQ(riga(console.schermo, 9, 3), "I file sono diversi! Differenze:1");
  EXPECT_EQ(file_system.chiamate(Chiamata::read, "b.bin"), 0);
  EXPECT_LE(file_system.chiamate(Chiamata::pread, "b.bin"), 2) << "the block of data, not the holes";
}

}  // namespace
}  // namespace pelvaro::test
