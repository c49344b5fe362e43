#include "driver/confronto.h"

#include <algorithm>

#include "code/scrivi_codice.h"
#include "driver/differenza.h"
#include "driver/progresso.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kDomanda =
    "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?\n";
constexpr int kAttrDomanda = 4;
constexpr int kAttrPulisci = 3;
// Keys are polled by time, often enough that Esc feels instant.
constexpr double kIntervalloTasti = 0.01;
constexpr int kPassiTraOrologi = 64;
// The longest run skipped between two looks at the clock.
constexpr std::int64_t kSaltoMassimo = std::int64_t{256} * 1024;

bool in_corso(const StatoRun& st) { return st.letto && !st.fermo && st.tasto != kEsc; }

// Both files a block further. False at the end, or when something went wrong
// (run.errore then tells what).
bool riempi(Run& run) {
  Blocchi& b = run.blocchi;
  const std::uint64_t grandezza = run.filedes1.grandezza;
  const std::uint64_t resto = grandezza > b.letti ? grandezza - b.letti : 0;
  b.consumati = 0;
  b.lunghezza = 0;
  if (resto == 0 && b.fine_vista) return false;
  // The last block asks for one byte more than is left: getting it means
  // the file grew while compared, and a short read confirms the end.
  const bool ultimo = resto < kByteLettura;
  const std::size_t n = ultimo ? static_cast<std::size_t>(resto) + 1 : kByteLettura;
  InputFile* file[2] = {&run.primo, &run.secondo};
  std::uint8_t* dest[2] = {b.uno.data(), b.due.data()};
  for (int i = 0; i < 2; ++i) {
    const long long r = file[i]->read(dest[i], n);
    const long long atteso = ultimo ? static_cast<long long>(resto) : static_cast<long long>(n);
    if (r != atteso) {
      run.errore = ErroreConfronto{i + 1, r < 0 ? file[i]->error() : kErrCambiato};
      return false;
    }
  }
  b.fine_vista = ultimo;
  b.lunghezza = static_cast<std::size_t>(ultimo ? resto : n);
  b.letti += b.lunghezza;
  return b.lunghezza > 0;
}

// Save mode writes a full table out and goes on (in directory mode too,
// to the pair's own code file, so no record is lost); print mode stops.
void tabellapiena(Run& run) {
  if (run.salva) {
    salvafile(run.codice, run.file3);
    azzeracodice(run.codice);
  } else {
    run.stato.letto = false;
  }
}

void domanda(Run& run) {
  StatoRun& st = run.stato;
  ++st.numdiff;
  scrividiff(run);
  locpr(run.schermo, 3, 8, kDomanda, kAttrDomanda);
  cursore(run.schermo, 8, 3);
  st.tasto = 0;
  for (;;) {
    const int codice = run.console.getch();
    if (codice == kFineInput) {
      // Nobody can answer: end this comparison as "e" does, then as Esc.
      st.tasto = kEsc;
      return;
    }
    st.tasto = codice;
    if (codice == 'c' || codice == 'q' || codice == 'e') break;
  }
  if (st.tasto == 'e') return;
  for (int c = 3; c <= 74; ++c) locpr(run.schermo, c, 8, " \n", kAttrPulisci);
  st.fermo = false;
  if (st.tasto == 'q') st.comunque = true;
}

// The key check that ends each pass, made for real only every few
// milliseconds: a key that arrives in between is simply read a little later.
// A long run of equal bytes weighs more than one pass, so a slow disk
// still gets its keys and its frames on time.
void controllotasti(Run& run, int peso = 1) {
  Blocchi& b = run.blocchi;
  b.conto_controllo -= peso;
  if (b.conto_controllo > 0) return;
  b.conto_controllo = kPassiTraOrologi;
  const double adesso = run.console.now();
  if (adesso - b.ultimo_controllo < kIntervalloTasti) return;
  b.ultimo_controllo = adesso;
  scrividiff(run);
  run.console.refresh();
  if (!run.console.kbhit()) return;
  int codice = run.console.getch();
  if (codice == 0) codice = run.console.getch();
  if (codice != kFineInput) run.stato.tasto = codice;
}

}  // namespace

void iniziaconfronto(Run& run) {
  Blocchi& b = run.blocchi;
  b.uno.resize(kByteLettura + 1);
  b.due.resize(kByteLettura + 1);
  b.fine_vista = false;
  b.lunghezza = 0;
  b.consumati = 0;
  b.letti = 0;
  b.conto_controllo = 0;
  run.stato.inizio = run.console.now();
  b.ultimo_controllo = run.stato.inizio;
}

void passosingolo(Run& run) {
  StatoRun& st = run.stato;
  Blocchi& b = run.blocchi;
  if (b.consumati == b.lunghezza && !riempi(run)) {
    st.letto = false;
    return;
  }
  st.byte1 = b.uno[b.consumati];
  st.byte2 = b.due[b.consumati];
  ++b.consumati;
  ++st.posizione;
  aggiornaprogresso(run);
  if (st.byte1 != st.byte2) {
    if (st.comunque) {
      ++st.numdiff;
    } else {
      st.fermo = true;
    }
    converti(run.codice, st.posizione, st.byte1, run.codice.codattuale);
    if (++run.codice.codattuale == kRecordTabella) tabellapiena(run);
  }
  if (st.fermo) {
    domanda(run);
    if (st.tasto == kEsc) return;  // no answer can come
  }
  controllotasti(run);
}

void confronta(Run& run) {
  StatoRun& st = run.stato;
  Blocchi& b = run.blocchi;
  while (in_corso(st)) {
    if (b.consumati == b.lunghezza) {
      passosingolo(run);
      continue;
    }
    // Positions before the next one that has something to show.
    const std::int64_t campione = (st.posizione / kIntervalloCampione + 1) * kIntervalloCampione;
    const std::int64_t evento = std::min(prossimo_cambio(run), campione);
    const std::int64_t margine = std::min<std::int64_t>(
        {evento - 1 - st.posizione, static_cast<std::int64_t>(b.lunghezza - b.consumati), kSaltoMassimo});
    if (margine > 0) {
      const std::size_t uguali =
          prima_differenza(b.uno.data() + b.consumati, b.due.data() + b.consumati, static_cast<std::size_t>(margine));
      if (uguali > 0) {
        // What each of those passes would have done: the counter catches up
        // in the first, and a key may be read in the last.
        if (st.numdiff != st.ultimadiff) {
          st.ultimadiff = st.numdiff;
          st.scritta_diff = true;
        }
        b.consumati += uguali;
        st.posizione += static_cast<std::int64_t>(uguali);
        st.byte1 = st.byte2 = b.uno[b.consumati - 1];
        controllotasti(run, 1 + static_cast<int>(uguali / 16384));
        continue;
      }
    }
    passosingolo(run);
  }
  scrividiff(run);
}

}  // namespace pelvaro
