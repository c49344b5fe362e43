#include "pelvaro/confronto.h"

#include <algorithm>
#include <cmath>

#include "pelvaro/progresso.h"
#include "platform/lingua.h"
#include "screen/celle.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kDomanda = da_tradurre(
    "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?\n");
// Keys are polled by time, often enough that Esc feels instant.
constexpr double kIntervalloTasti = 0.01;
// Waits for blocks look at the keys once this long has passed since the
// last look: many short waits still add up to one.
constexpr double kAttesaLunga = 0.025;

}  // namespace

bool Confronto::in_corso() {
  const StatoEsecuzione& st = es_.stato;
  return st.letto && !st.fermo && st.tasto != kEsc;
}

// Save mode writes a full table out and goes on (in directory mode too,
// to the pair's own code file, so no record is lost), and so does a
// directory without stops, whose pairs' code files record every
// difference; print mode stops.
bool Confronto::tabelle_intere() const { return es_.salva || (es_.stato.cartella && es_.opzioni.senza_fermate); }

void Confronto::tabella_piena() {
  if (tabelle_intere()) {
    codice_.svuota(uscita_);
  } else {
    es_.stato.letto = false;
  }
}

// A burst's differences, whole tables straight to the code.
void Confronto::slot(const std::uint8_t* slot, std::size_t quanti) { codice_.slot(slot, quanti, uscita_); }

// Code bytes the comparison makes, after those it made before.
void Confronto::scrivi_codice(const std::uint8_t* dati, std::size_t n) {
  if (scrittore_) {
    scrittore_->write(dati, n);
  } else {
    es_.file3.write(dati, n);
  }
}

void Confronto::domanda() {
  StatoEsecuzione& st = es_.stato;
  ++st.numdiff;
  scrivi_diff(es_);
  locpr(es_.schermo, cella::kDomanda, tr(kDomanda), kRosso);
  cursore(es_.schermo, cella::kDomanda);
  st.tasto = 0;
  for (;;) {
    const int tasto = es_.console.getch();
    if (tasto == kEndOfInput) {
      // Nobody can answer: the run ends early, and the loop ends now.
      st.senza_risposta = true;
      st.tasto = kEsc;
      return;
    }
    st.tasto = tasto;
    if (tasto == 'c' || tasto == 'q' || tasto == 'e') break;
  }
  if (st.tasto == 'e') return;
  spazi(es_.schermo, Tratto{cella::kDomanda.riga, cella::kDomanda.colonna, 74}, kCiano);
  st.fermo = false;
  if (st.tasto == 'q') st.comunque = true;
}

// The screen shown, and the keys looked at, only every few milliseconds.
// True when it was done.
bool Confronto::guarda_tasti(bool tasti) {
  const double adesso = es_.console.now();
  if (adesso - ultimo_controllo_ < kIntervalloTasti) return false;
  ultimo_controllo_ = adesso;
  scrivi_diff(es_);
  es_.console.refresh();
  if (tasti) leggi_tasti();
  return true;
}

// The key checks of the passes since the last look, made now: each of
// those passes takes one code (both of an extended key) while any waits,
// and an Esc read ends the comparison here. Keys beyond them wait for the
// passes after, or for the question.
void Confronto::leggi_tasti() {
  StatoEsecuzione& st = es_.stato;
  std::int64_t passi = st.posizione - tasti_fino_;
  if (passi <= 0) return;
  tasti_fino_ = st.posizione;
  guardati_ = true;
  tasto_in_attesa_ = false;
  if (es_.opzioni.senza_fermate) return;  // no key is ever read
  for (; passi > 0; --passi) {
    if (!es_.console.kbhit()) return;
    int tasto = es_.console.getch();
    if (tasto == 0) tasto = es_.console.getch();
    if (tasto == kEndOfInput) return;
    st.tasto = tasto;
    if (tasto == kEsc) return;
  }
  tasto_in_attesa_ = es_.console.kbhit();
}

// While no block comes nothing is compared, and the passes before have
// read their keys: a key typed meanwhile is read now as the next pass's,
// so that Esc ends the comparison whatever the readers are doing.
void Confronto::tasto_in_sosta() {
  StatoEsecuzione& st = es_.stato;
  if (es_.opzioni.senza_fermate || tasti_fino_ < st.posizione || !es_.console.kbhit()) return;
  int tasto = es_.console.getch();
  if (tasto == 0) tasto = es_.console.getch();
  if (tasto == kEndOfInput) return;
  st.tasto = tasto;
  if (tasto != kEsc) ++tasti_fino_;
}

// A long wait for the readers' next block looks at the keys.
bool Confronto::attesa() {
  if (es_.console.now() - ultimo_controllo_ < kAttesaLunga) return true;
  if (guarda_tasti(true)) tasto_in_sosta();
  return es_.stato.tasto != kEsc;
}

// The part of the key check that goes by time: at fixed positions, so the
// screen is shown at the same passes however the bytes before them were
// compared.
void Confronto::controllo_tasti(bool tasti) {
  if (es_.stato.posizione % kPassoTasti != 1) return;
  // The readers run ahead and skip holes: a file that changed size is seen
  // here too, not only by a read that comes short; as often as the keys
  // are looked at, not at every check, where holes pass by the gigabyte.
  if (guarda_tasti(tasti) && motore_.con_lettori()) {
    if (const auto quale = motore_.cambiato()) {
      errore_ = ErroreConfronto{*quale, Errore{Causa::cambiato}};
      es_.stato.letto = false;
    }
  }
}

// The passes the engine must make one by one: up to the next time sample,
// the next look at the keys (every pass while a key waits) and the next
// percentage step.
EventiMotore::Orizzonte Confronto::orizzonte() {
  const StatoEsecuzione& st = es_.stato;
  const std::int64_t campione = (st.posizione / kIntervalloCampione + 1) * kIntervalloCampione;
  const std::int64_t tasti = st.posizione < 1 || tasto_in_attesa_
                                 ? st.posizione + 1
                                 : (st.posizione - 1) / kPassoTasti * kPassoTasti + 1 + kPassoTasti;
  return {std::min(campione, tasti), prossimo_cambio(es_), st.comunque && tabelle_intere()};
}

// What each of those passes would have done: the counter catches up in the
// first.
void Confronto::uguali(std::int64_t posizione, std::uint8_t byte) {
  StatoEsecuzione& st = es_.stato;
  raggiungi_diff(st);
  st.posizione = posizione;
  st.byte1 = st.byte2 = byte;
}

// The counter after the passes of a burst: the first catches up, each at a
// difference after it catches up with the one before, and a last pass of
// equal bytes with the last difference.
void Confronto::raffica(std::int64_t posizione, std::int64_t differenze, std::uint8_t byte1, std::uint8_t byte2) {
  StatoEsecuzione& st = es_.stato;
  if (differenze > 0) {
    raggiungi_diff(st);
    st.numdiff += differenze;
    if (differenze > 1) {
      st.ultimadiff = st.numdiff - 1;
      st.scritta_diff = true;
    }
  }
  if (byte1 == byte2) raggiungi_diff(st);
  st.posizione = posizione;
  st.byte1 = byte1;
  st.byte2 = byte2;
}

void Confronto::fine(const std::optional<ErroreConfronto>& errore) {
  if (errore) errore_ = errore;
  es_.stato.letto = false;
}

void Confronto::inizia(bool gia_uguale) {
  motore_.inizia(es_.filedes1.grandezza, es_.stato.posizione, gia_uguale);
  motore_.grandezze_attese(es_.grandezza_attesa(QualeFile::primo), es_.grandezza_attesa(QualeFile::secondo));
  errore_.reset();
  // The first estimate measures its interval from here.
  const double adesso = es_.console.now();
  es_.stato.ultimapos = es_.stato.posizione;
  es_.stato.ultimasec = static_cast<std::int64_t>(std::floor(adesso));
  ultimo_controllo_ = adesso;
  tasti_fino_ = es_.stato.posizione - riporto_;
  riporto_ = 0;
}

void Confronto::passo_singolo(bool tasti) {
  tasti_ = tasti;
  motore_.passo(*this);
  tasti_ = true;
}

bool Confronto::passo(std::int64_t posizione, std::uint8_t byte1, std::uint8_t byte2) {
  StatoEsecuzione& st = es_.stato;
  const bool ferma = !st.comunque && byte1 != byte2;
  if (tasti_ && ferma) {
    // The passes before a stop read their keys before its question does,
    // and an Esc among them ends the comparison before it.
    leggi_tasti();
    if (st.tasto == kEsc) return false;
  }
  st.byte1 = byte1;
  st.byte2 = byte2;
  st.posizione = posizione;
  aggiornaprogresso(es_);
  if (st.byte1 != st.byte2) {
    if (st.comunque) {
      ++st.numdiff;
    } else {
      st.fermo = true;
    }
    if (codice_.aggiungi(st.posizione, st.byte1)) tabella_piena();
  }
  if (st.fermo) {
    domanda();
    if (st.tasto == kEsc) return true;  // no answer can come
  }
  // This pass's own key check, where it cannot wait for a later look: at
  // the run's first pass (keys typed before it), after an answer, and while
  // keys wait.
  if (tasti_ && (ferma || (st.posizione == 1 && !guardati_) || tasto_in_attesa_)) leggi_tasti();
  controllo_tasti(tasti_);
  return true;
}

std::optional<ErroreConfronto> Confronto::confronta() {
  StatoEsecuzione& st = es_.stato;
  if (motore_.avvia_lettori(es_.lavoratori, tabelle_intere())) {
    if (tabelle_intere()) scrittore_ = std::make_unique<BackgroundWriter>(es_.pool, es_.file3);
    // The wait for the first blocks starts now, not when the pair did.
    ultimo_controllo_ = es_.console.now();
  }
  tasti_ = true;
  motore_.confronta(*this);
  // The last passes' key checks: made now for a single pair; a directory's
  // wait for the next look, in the next pair, one look less for each of
  // thousands of small pairs.
  if (!st.cartella && !st.senza_risposta && st.tasto != kEsc && !errore_) leggi_tasti();
  riporto_ = std::max<std::int64_t>(0, st.posizione - tasti_fino_);
  // The readers stop here, so Esc ends the comparison whatever they are
  // doing.
  motore_.ferma_lettori();
  // What the run does next with the code file finds it all there.
  if (scrittore_) {
    scrittore_->finish();
    scrittore_.reset();
  }
  // A save of one pair has no pair after it: its readers go while the code
  // is synced. A directory keeps them for its next pair.
  if (es_.salva && !es_.stato.cartella) motore_.lascia_lettori();
  scrivi_diff(es_);
  return errore_;
}

std::optional<ErroreConfronto> confronta(Confronto& confronto) { return confronto.confronta(); }

}  // namespace pelvaro
