/*
 * Draws the comparison screen and keeps its percentage, bar, difference counter and time estimate
 * in step with the position held in es.stato. imposta_passo must run before a percentage is asked
 * for, since larger files divide by the step it stores. aggiornaprogresso does the redrawing, and
 * prossimo_cambio tells at which position the shown percentage will next differ. The counter is
 * drawn in two stages: raggiungi_diff notes a new count and scrivi_diff puts it on the screen
 * later.
 */
#include "pelvaro/progresso.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/lingua.h"
#include "screen/celle.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kBlocco = "\xDB\n";

constexpr std::string_view kMinuto = da_tradurre("Penso che manchino circa \x7F minuto e \x7F secondi...    \n");
constexpr std::string_view kMinuti = da_tradurre("Penso che manchino circa \x7F minuti e \x7F secondi...    \n");
constexpr std::string_view kSecondi = da_tradurre("Penso che manchino circa \x7F secondi...               \n");

// Taking away the line feed and the two \x7F places, where the numbers go, leaves 50 fixed cells;
// the digits come on top of these.
static_assert(kMinuti.size() - 1 - 2 == 50 && kMinuto.size() - 1 - 2 == 50 && kSecondi.size() - 1 - 1 + 2 <= 66,
              "kUltimaColonnaStima counts 50 cells of text");

}  // namespace

void disegnaschermo(Esecuzione& es) {
  ScreenModel& s = es.schermo;
  constexpr std::string_view kEtichetta = "Dolvane";
  for (std::size_t i = 0; i < kEtichetta.size(); ++i) {
    // locpr takes text that ends in a line feed, so each letter becomes a text of its own.
    const char lettera[2] = {kEtichetta[i], '\n'};
    locpr(s, Cella{cella::kTitolo.riga, cella::kTitolo.colonna + static_cast<int>(i)}, std::string_view(lettera, 2),
          kRossoChiaro);
  }
  locpr(s, cella::kTitoloSpazio, " \n", kRossoChiaro);
  locpr(s, cella::kTitoloTesto, tr("- Confronto file\n"), kRossoChiaro);
  ripeti(s, cella::kBordoSopra, kBlocco, kRosso);
  ripeti(s, cella::kBordoSotto, kBlocco, kRosso);
  ripeti(s, cella::kTraccia, kBlocco, kGrigioScuro);
  locpr(s, cella::kBordoSinistro, kBlocco, kRosso);
  locpr(s, cella::kBordoDestro, kBlocco, kRosso);
}

// Whole division: 250 bytes give a step of 2, and fewer than 100 bytes give 0, which percentuale
// never divides by.
void imposta_passo(Esecuzione& es) { es.stato.passo = es.filedes1.grandezza / 100; }

std::int64_t percentuale(std::uint64_t grandezza, std::uint64_t passo, std::int64_t posizione) {
  if (posizione <= 0 || grandezza == 0) return 0;
  const auto pos = static_cast<std::uint64_t>(posizione);
  // Small files are scaled directly: position 7 of 30 gives 700 / 30 = 23.
  if (grandezza < 100) return static_cast<std::int64_t>(std::min<std::uint64_t>(100, pos * 100 / grandezza));
  // The rounded-down step can carry the quotient past 100, hence the cap: with 250 bytes and a
  // step of 2, position 250 would give 125.
  return static_cast<std::int64_t>(std::min<std::uint64_t>(100, pos / passo));
}

std::int64_t prossimo_cambio(const Esecuzione& es) {
  const StatoEsecuzione& st = es.stato;
  const std::uint64_t g = es.filedes1.grandezza;
  if (percentuale(g, st.passo, st.posizione + 1) != st.ultimapct) return st.posizione + 1;
  // After 100 there is no further change to wait for, so the answer is a position that is never
  // reached.
  if (st.ultimapct >= 100 || g == 0) return std::numeric_limits<std::int64_t>::max();
  // For small files the division below rounds up: with 30 bytes and 23 shown, 24 needs (24 * 30 +
  // 99) / 100 = 8, as position 7 still gives 23.
  const auto obiettivo = static_cast<std::uint64_t>(st.ultimapct + 1);
  // Percentages only grow with the position, so the first position that
  // reaches the next one is where the shown value changes.
  const std::uint64_t pos = g < 100 ? (obiettivo * g + 99) / 100 : obiettivo * st.passo;
  return std::max<std::int64_t>(static_cast<std::int64_t>(pos), st.posizione + 1);
}

void scrivi_diff(Esecuzione& es) {
  if (!es.stato.scritta_diff) return;
  es.stato.scritta_diff = false;
  // Writes the count noted by raggiungi_diff, which may be behind numdiff.
  const std::array<std::int64_t, 1> valori{es.stato.ultimadiff};
  locprnum(es.schermo, cella::kContatore, tr("Differenze trovate finora: \x7F\n"), kCiano, valori);
}

void raggiungi_diff(StatoEsecuzione& st) {
  if (st.numdiff != st.ultimadiff) {
    st.ultimadiff = st.numdiff;
    st.scritta_diff = true;
  }
}

void aggiornaprogresso(Esecuzione& es) {
  StatoEsecuzione& st = es.stato;
  const std::int64_t p = percentuale(es.filedes1.grandezza, st.passo, st.posizione);
  if (p != st.ultimapct) {
    scrivi_diff(es);  // keeps the order of writes: older counter first
    // Small files move more than one percent a pass: no cell is left dark.
    constexpr std::int64_t inizio = cella::kTraccia.da;
    // Two percent share one cell. Going from 10 to 14 starts at offset 6, the first cell not yet
    // lit, and ends at offset 7.
    const std::int64_t da = st.ultimapct > 0 ? st.ultimapct / 2 + inizio + 1 : inizio;
    st.ultimapct = p;
    // From 10 to 11 the start would lie past the end; the minimum brings it back, and the current
    // cell is painted again.
    for (std::int64_t c = std::min(da, p / 2 + inizio); c <= p / 2 + inizio; ++c)
      locpr(es.schermo, Cella{cella::kTraccia.riga, static_cast<int>(c)}, kBlocco, kCiano);
    const std::array<std::int64_t, 1> valori{p};
    locprnum(es.schermo, cella::kPercentuale, "\x7F%\n", kCiano, valori);
  }
  // Comes after the percentage, so a new count waits for the next percentage change or sample
  // before it is drawn.
  raggiungi_diff(st);
  if (st.posizione % kIntervalloCampione == 0) {
    scrivi_diff(es);
    stimatempo(es);
  }
}

void stimatempo(Esecuzione& es) {
  StatoEsecuzione& st = es.stato;
  const auto secondi = static_cast<std::int64_t>(std::floor(es.console.now()));
  const std::uint64_t grandezza = es.filedes1.grandezza;
  const auto pos = static_cast<std::uint64_t>(st.posizione);
  // Held at 0 because the unsigned subtraction would wrap round if the position were past the
  // size.
  const std::uint64_t restanti = grandezza > pos ? grandezza - pos : 0;
  const auto intervallo = static_cast<std::uint64_t>(st.posizione - st.ultimapos);
  // The whole intervals still to go, each as long as the last one took: the
  // seconds the clock's count moved on by, however many.
  const std::uint64_t passi = intervallo > 0 ? restanti / intervallo : 0;
  // A clock that went back counts as no time passed, which makes the estimate 0.
  const auto trascorsi = static_cast<std::uint64_t>(std::max<std::int64_t>(0, secondi - st.ultimasec));
  const auto massima = static_cast<std::uint64_t>(kStimaMassima);
  // Compares by division so that the product cannot overflow before it is capped. With 1000 bytes
  // left and 300 done in the last 2 seconds, 3 whole intervals give 6 seconds.
  const std::uint64_t secondi_stimati =
      trascorsi != 0 && passi > massima / trascorsi ? massima : std::min(massima, passi * trascorsi);
  const auto stima = static_cast<std::int64_t>(secondi_stimati);
  // Stored only after use: the next estimate measures its interval from this point.
  st.ultimapos = st.posizione;
  st.ultimasec = secondi;

  // The templates' trailing blanks cover 52 cells; a longer estimate before
  // this one may have reached further.
  spazi(es.schermo, Tratto{cella::kStima.riga, cella::kStima.colonna + 52, kUltimaColonnaStima}, kCiano);
  // 59 is still shown as seconds, 60 becomes 1 minute and 0 seconds, and 125 becomes 2 and 5.
  if (stima > 59) {
    const std::array<std::int64_t, 2> valori{stima / 60, stima % 60};
    locprnum(es.schermo, cella::kStima, tr(valori[0] == 1 ? kMinuto : kMinuti), kCiano, valori);
  } else {
    const std::array<std::int64_t, 1> valori{stima};
    locprnum(es.schermo, cella::kStima, tr(kSecondi), kCiano, valori);
  }
}

// Resets only what is seen; ultimapct in the state is left as it is. The two blanks after the
// percent sign make "0%" as wide as "100%", so no old digits remain.
void ridisegna_traccia(Esecuzione& es) {
  ripeti(es.schermo, cella::kTraccia, kBlocco, kGrigioScuro);
  const std::array<std::int64_t, 1> zero{0};
  locprnum(es.schermo, cella::kPercentuale, "\x7F%  \n", kCiano, zero);
}

}  // namespace pelvaro
