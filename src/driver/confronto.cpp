#include "driver/confronto.h"

#include <algorithm>
#include <chrono>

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
// Pairs smaller than this are read on this thread: a pool would cost more
// than it saves.
constexpr std::uint64_t kMinimoLavoratori = 4 * kByteLettura;
// How long the wait for a block goes on between two looks at the clock.
constexpr auto kAttesaBlocco = std::chrono::milliseconds(5);
// A wait for a block shorter than this reads no key: keys typed ahead for
// a stop are left for it, as when the bytes come from this thread.
constexpr double kAttesaLunga = 0.025;

bool in_corso(const StatoRun& st) { return st.letto && !st.fermo && st.tasto != kEsc; }

enum class Lettura { pronta, finita, interrotta };

// The key check, made for real only every few milliseconds: a key that
// arrives in between is simply read a little later.
void guardatasti(Run& run) {
  Blocchi& b = run.blocchi;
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

// The key check that ends each pass.
void controllotasti(Run& run) {
  if (run.stato.posizione % kPassoTasti == 1) guardatasti(run);
}

// A file of the pair whose size is no longer the one compared.
int cambiato(const Run& run) {
  const InputFile* file[2] = {&run.primo, &run.secondo};
  for (int i = 0; i < 2; ++i)
    if (size_now(file[i]->descriptor()) != static_cast<long long>(run.filedes1.grandezza)) return i + 1;
  return 0;
}

// The next block from the pool. While it is not there the keys are looked
// at, so Esc ends the comparison whatever the readers are doing.
Lettura dalpool(Run& run) {
  Blocchi& b = run.blocchi;
  const PairBlock* blocco = b.lettori->next(kAttesaBlocco);
  if (blocco == nullptr) {
    const double inizio = run.console.now();
    while ((blocco = b.lettori->next(kAttesaBlocco)) == nullptr) {
      if (run.console.now() - inizio < kAttesaLunga) continue;
      guardatasti(run);
      if (run.stato.tasto == kEsc) return Lettura::interrotta;
    }
  }
  int guasto = blocco->failed_file;
  int codice = blocco->error.causa == Causa::sistema ? blocco->error.numero : kErrCambiato;
  // The readers ran ahead: a size that changed since they read the end
  // is seen here, where a read of the end would have seen it.
  if (guasto == 0 && blocco->last) {
    guasto = cambiato(run);
    codice = kErrCambiato;
  }
  if (guasto != 0) {
    run.errore = ErroreConfronto{guasto, codice};
    return Lettura::finita;
  }
  b.dati1 = blocco->first;
  b.dati2 = blocco->second;
  b.uguali_fino = blocco->equal_prefix;
  b.fine_vista = blocco->last;
  b.lunghezza = blocco->length;
  b.letti += b.lunghezza;
  return b.lunghezza > 0 ? Lettura::pronta : Lettura::finita;
}

// Both files a block further. Finita at the end, or when something went
// wrong (run.errore then tells what).
Lettura riempi(Run& run) {
  Blocchi& b = run.blocchi;
  const std::uint64_t grandezza = run.filedes1.grandezza;
  const std::uint64_t resto = grandezza > b.letti ? grandezza - b.letti : 0;
  b.consumati = 0;
  b.lunghezza = 0;
  b.uguali_fino = 0;
  if (resto == 0 && b.fine_vista) return Lettura::finita;
  if (b.lettori) return dalpool(run);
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
      return Lettura::finita;
    }
  }
  b.dati1 = b.uno.data();
  b.dati2 = b.due.data();
  b.fine_vista = ultimo;
  b.lunghezza = static_cast<std::size_t>(ultimo ? resto : n);
  b.letti += b.lunghezza;
  return b.lunghezza > 0 ? Lettura::pronta : Lettura::finita;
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

// True when the pair is read by a pool of threads ahead of the comparison.
bool conlavoratori(const Run& run) {
  if (run.lavoratori == 1) return false;
  if (run.lavoratori == 0) return available_cores() > 1 && run.filedes1.grandezza >= kMinimoLavoratori;
  return true;
}

// Passes over n bytes that hold no event, in save mode without stops:
// what each would have done, with runs of equal bytes taken at once.
void raffica(Run& run, std::size_t n) {
  StatoRun& st = run.stato;
  Blocchi& b = run.blocchi;
  const std::uint8_t* uno = b.dati1 + b.consumati;
  const std::uint8_t* due = b.dati2 + b.consumati;
  std::int64_t posizione = st.posizione;
  std::int64_t numdiff = st.numdiff;
  std::int64_t ultimadiff = st.ultimadiff;
  bool scritta = st.scritta_diff;
  for (std::size_t k = 0; k < n;) {
    // The counter catches up at the start of each pass.
    if (numdiff != ultimadiff) {
      ultimadiff = numdiff;
      scritta = true;
    }
    if (uno[k] == due[k]) {
      const std::size_t uguali = prima_differenza(uno + k, due + k, n - k);
      posizione += static_cast<std::int64_t>(uguali);
      k += uguali;

      continue;
    }
    ++posizione;
    ++numdiff;
    converti(run.codice, posizione, uno[k], run.codice.codattuale);
    if (++run.codice.codattuale == kRecordTabella) tabellapiena(run);
    ++k;
  }
  st.posizione = posizione;
  st.numdiff = numdiff;
  st.ultimadiff = ultimadiff;
  st.scritta_diff = scritta;
  b.consumati += n;
  st.byte1 = b.dati1[b.consumati - 1];
  st.byte2 = b.dati2[b.consumati - 1];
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
  b.uguali_fino = 0;
  b.lettori.reset();
  run.stato.inizio = run.console.now();
  b.ultimo_controllo = run.stato.inizio;
}

void passosingolo(Run& run) {
  StatoRun& st = run.stato;
  Blocchi& b = run.blocchi;
  if (b.consumati == b.lunghezza) {
    const Lettura l = riempi(run);
    if (l == Lettura::interrotta) return;
    if (l == Lettura::finita) {
      st.letto = false;
      return;
    }
  }
  st.byte1 = b.dati1[b.consumati];
  st.byte2 = b.dati2[b.consumati];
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
  if (b.letti == 0 && !b.lettori && conlavoratori(run)) {
    const unsigned n = run.lavoratori == 0 ? available_cores() : run.lavoratori;
    b.lettori = std::make_unique<PairReader>(run.primo.descriptor(), run.secondo.descriptor(),
                                             run.filedes1.grandezza, PairReader::Settings{kByteLettura, n, 0});
  }
  while (in_corso(st)) {
    if (b.consumati == b.lunghezza) {
      passosingolo(run);
      continue;
    }
    // Positions before the next one that has something to show.
    const std::int64_t campione = (st.posizione / kIntervalloCampione + 1) * kIntervalloCampione;
    const std::int64_t tasti = st.posizione < 1 ? 1 : (st.posizione - 1) / kPassoTasti * kPassoTasti + 1 + kPassoTasti;
    const std::int64_t evento = std::min({prossimo_cambio(run), campione, tasti});
    const std::int64_t margine =
        std::min<std::int64_t>(evento - 1 - st.posizione, static_cast<std::int64_t>(b.lunghezza - b.consumati));
    if (margine > 0) {
      const auto n = static_cast<std::size_t>(margine);
      const std::size_t uguali = b.consumati < b.uguali_fino
                                     ? std::min(n, b.uguali_fino - b.consumati)
                                     : prima_differenza(b.dati1 + b.consumati, b.dati2 + b.consumati, n);
      if (uguali > 0) {
        // What each of those passes would have done: the counter catches up
        // in the first.
        if (st.numdiff != st.ultimadiff) {
          st.ultimadiff = st.numdiff;
          st.scritta_diff = true;
        }
        b.consumati += uguali;
        st.posizione += static_cast<std::int64_t>(uguali);
        st.byte1 = st.byte2 = b.dati1[b.consumati - 1];
        continue;
      }
      if (st.comunque && run.salva) {
        raffica(run, n);
        continue;
      }
    }
    passosingolo(run);
  }
  // The readers stop here, whatever they were doing.
  b.lettori.reset();
  scrividiff(run);
}

}  // namespace pelvaro
