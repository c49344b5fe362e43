#include "driver/confronto.h"

#include <algorithm>

#include "code/salvafile.h"
#include "driver/differenza.h"
#include "driver/progresso.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kDomanda =
    "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?\n";
// Keys are polled by time, often enough that Esc feels instant.
constexpr double kIntervalloTasti = 0.01;
constexpr int kPassiTraOrologi = 64;
// The longest run skipped between two looks at the clock.
constexpr std::int64_t kSaltoMassimo = std::int64_t{256} * 1024;

}  // namespace

bool Confronto::in_corso() const {
  const StatoEsecuzione& st = es_.stato;
  return st.letto && !st.fermo && st.tasto != kEsc;
}

// Both files a block further. False at the end, or when a read went wrong
// (errore_ then tells what).
bool Confronto::riempi() {
  const std::uint64_t grandezza = es_.filedes1.grandezza;
  const std::uint64_t resto = grandezza > letti_ ? grandezza - letti_ : 0;
  consumati_ = 0;
  lunghezza_ = 0;
  if (resto == 0 && fine_vista_) return false;
  // The last block asks for exactly what is left, and the next call reads
  // nothing more: a file that grew is found by the look at both files that
  // ends every pair, one call each, as cheap as the read of an end would be.
  const bool ultimo = resto < kByteLettura;
  const std::size_t n = ultimo ? static_cast<std::size_t>(resto) : kByteLettura;
  InputFile* file[2] = {&es_.primo, &es_.secondo};
  std::uint8_t* dest[2] = {uno_.data(), due_.data()};
  constexpr QualeFile quale[2] = {QualeFile::primo, QualeFile::secondo};
  for (int i = 0; i < 2; ++i) {
    const long long r = file[i]->read(dest[i], n);
    if (r != static_cast<long long>(n)) {
      errore_ = ErroreConfronto{quale[i], r < 0 ? file[i]->error() : Errore{Causa::cambiato}};
      return false;
    }
  }
  fine_vista_ = ultimo;
  lunghezza_ = static_cast<std::size_t>(ultimo ? resto : n);
  letti_ += lunghezza_;
  return lunghezza_ > 0;
}

// Save mode writes a full table out and goes on (in directory mode too,
// to the pair's own code file, so no record is lost); print mode stops.
void Confronto::tabella_piena() {
  if (es_.salva) {
    salvafile(es_.codice, es_.file3);
    azzeracodice(es_.codice);
  } else {
    es_.stato.letto = false;
  }
}

void Confronto::domanda() {
  StatoEsecuzione& st = es_.stato;
  ++st.numdiff;
  scrivi_diff(es_);
  locpr(es_.schermo, 3, 8, kDomanda, kRosso);
  cursore(es_.schermo, 8, 3);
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
  spazi(es_.schermo, 8, 3, 74, kCiano);
  st.fermo = false;
  if (st.tasto == 'q') st.comunque = true;
}

// The key check that ends each pass, made for real only every few
// milliseconds: a key that arrives in between is simply read a little later.
// A long run of equal bytes weighs more than one pass, so a slow disk
// still gets its keys and its frames on time.
void Confronto::controllo_tasti(int peso) {
  conto_controllo_ -= peso;
  if (conto_controllo_ > 0) return;
  conto_controllo_ = kPassiTraOrologi;
  const double adesso = es_.console.now();
  if (adesso - ultimo_controllo_ < kIntervalloTasti) return;
  ultimo_controllo_ = adesso;
  scrivi_diff(es_);
  es_.console.refresh();
  if (es_.opzioni.senza_fermate) return;  // no key is ever read
  if (!es_.console.kbhit()) return;
  int tasto = es_.console.getch();
  if (tasto == 0) tasto = es_.console.getch();
  if (tasto != kEndOfInput) es_.stato.tasto = tasto;
}

void Confronto::inizia() {
  uno_.resize(kByteLettura + 1);
  due_.resize(kByteLettura + 1);
  fine_vista_ = false;
  lunghezza_ = 0;
  consumati_ = 0;
  letti_ = 0;
  conto_controllo_ = 0;
  errore_.reset();
  es_.stato.inizio = es_.console.now();
  ultimo_controllo_ = es_.stato.inizio;
}

void Confronto::passo_singolo() {
  StatoEsecuzione& st = es_.stato;
  if (consumati_ == lunghezza_ && !riempi()) {
    st.letto = false;
    return;
  }
  st.byte1 = uno_[consumati_];
  st.byte2 = due_[consumati_];
  ++consumati_;
  ++st.posizione;
  aggiornaprogresso(es_);
  if (st.byte1 != st.byte2) {
    if (st.comunque) {
      ++st.numdiff;
    } else {
      st.fermo = true;
    }
    converti(es_.codice, st.posizione, st.byte1, es_.codice.codattuale);
    if (++es_.codice.codattuale == kRecordTabella) tabella_piena();
  }
  if (st.fermo) {
    domanda();
    if (st.tasto == kEsc) return;  // no answer can come
  }
  controllo_tasti();
}

std::optional<ErroreConfronto> Confronto::confronta() {
  StatoEsecuzione& st = es_.stato;
  while (in_corso()) {
    if (consumati_ == lunghezza_) {
      passo_singolo();
      continue;
    }
    // Positions before the next one that has something to show.
    const std::int64_t campione = (st.posizione / kIntervalloCampione + 1) * kIntervalloCampione;
    const std::int64_t evento = std::min(prossimo_cambio(es_), campione);
    const std::int64_t margine = std::min<std::int64_t>(
        {evento - 1 - st.posizione, static_cast<std::int64_t>(lunghezza_ - consumati_), kSaltoMassimo});
    if (margine > 0) {
      const std::size_t uguali =
          prima_differenza(uno_.data() + consumati_, due_.data() + consumati_, static_cast<std::size_t>(margine));
      if (uguali > 0) {
        // What each of those passes would have done: the counter catches up
        // in the first, and a key may be read in the last.
        raggiungi_diff(st);
        consumati_ += uguali;
        st.posizione += static_cast<std::int64_t>(uguali);
        st.byte1 = st.byte2 = uno_[consumati_ - 1];
        controllo_tasti(1 + static_cast<int>(uguali / 16384));
        continue;
      }
    }
    passo_singolo();
  }
  scrivi_diff(es_);
  return errore_;
}

std::optional<ErroreConfronto> confronta(Confronto& confronto) { return confronto.confronta(); }

}  // namespace pelvaro
