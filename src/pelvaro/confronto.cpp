#include "pelvaro/confronto.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "code/blocco.h"
#include "code/cifre_correnti.h"
#include "code/salvafile.h"
#include "pelvaro/progresso.h"
#include "engine/first_difference.h"
#include "screen/celle.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kDomanda =
    "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?\n";
// Keys are polled by time, often enough that Esc feels instant.
constexpr double kIntervalloTasti = 0.01;
// Pairs smaller than this are read on this thread: a pool would cost more
// than it saves.
constexpr std::uint64_t kMinimoLavoratori = 4 * kByteLettura;
// Each read of the pool takes this many blocks: fewer wake-ups of the
// readers, while what they read still fits the cores' caches.
constexpr unsigned kBlocchiPerLettura = 2;
// How long the wait for a block goes on between two looks at the clock.
constexpr auto kAttesaBlocco = std::chrono::milliseconds(5);
// Waits for blocks look at the keys once this long has passed since the
// last look: many short waits still add up to one.
constexpr double kAttesaLunga = 0.025;

}  // namespace

bool Confronto::in_corso() const {
  const StatoEsecuzione& st = es_.stato;
  return st.letto && !st.fermo && st.tasto != kEsc;
}

// True when the pair is read by the engine's readers: by a pool of threads
// ahead of the comparison, or on one core by this thread, holes passed over
// all the same.
bool Confronto::con_lavoratori() const {
  if (gia_uguale_ || es_.lavoratori == 1) return false;
  if (es_.lavoratori == 0) return es_.filedes1.grandezza >= kMinimoLavoratori;
  return true;
}

void Confronto::LiberaZeri::operator()(std::uint8_t* p) const { std::free(p); }

// Descriptors of the pair's files for the pool alone; false (and the pair
// read on this thread) when the system gives none.
bool Confronto::copia_descrittori() {
  copie_[0] = FileDescriptor(es_.file_system.dup(es_.primo.descriptor()));
  copie_[1] = FileDescriptor(es_.file_system.dup(es_.secondo.descriptor()));
  if (copie_[0].valid() && copie_[1].valid()) return true;
  for (FileDescriptor& copia : copie_) copia.reset();
  return false;
}

// A file of the pair whose size is no longer the one compared.
std::optional<QualeFile> Confronto::cambiato() const {
  const auto grandezza1 = static_cast<long long>(es_.grandezza_attesa(QualeFile::primo));
  const auto grandezza2 = static_cast<long long>(es_.grandezza_attesa(QualeFile::secondo));
  if (size_now(es_.file_system, es_.primo.descriptor()) != grandezza1) return QualeFile::primo;
  if (size_now(es_.file_system, es_.secondo.descriptor()) != grandezza2) return QualeFile::secondo;
  return std::nullopt;
}

// The next block from the pool. A long wait for it looks at the keys, so
// Esc ends the comparison whatever the readers are doing.
Confronto::Lettura Confronto::dal_pool() {
  const PairBlock* blocco = lettori_->next(kAttesaBlocco);
  if (blocco == nullptr) {
    while ((blocco = lettori_->next(kAttesaBlocco)) == nullptr) {
      if (lettori_->done()) return Lettura::finita;  // cannot happen: the last block says it is
      if (es_.console.now() - ultimo_controllo_ < kAttesaLunga) continue;
      if (guarda_tasti(true)) tasto_in_sosta();
      if (es_.stato.tasto == kEsc) return Lettura::interrotta;
    }
  }
  if (blocco->failed_file != 0) {
    errore_ = ErroreConfronto{blocco->failed_file == 1 ? QualeFile::primo : QualeFile::secondo, blocco->error};
    return Lettura::finita;
  }
  // The readers ran ahead: a size that changed after they read the end is
  // seen here, where a read of the end would have seen it.
  if (blocco->last) {
    if (const auto quale = cambiato()) {
      errore_ = ErroreConfronto{*quale, Errore{Causa::cambiato}};
      return Lettura::finita;
    }
  }
  dati1_ = blocco->first;
  dati2_ = blocco->second;
  uguali_fino_ = blocco->equal_prefix;
  diverse_ = blocco->differ;
  valori_ = blocco->differ_first;
  differenze_ = blocco->differences;
  slot_ = blocco->slots;
  bit_contati_ = 0;
  valori_usati_ = 0;
  fine_vista_ = blocco->last;
  lunghezza_ = blocco->length;
  letti_ += lunghezza_;
  // Holes in both files from here on: zeros, taken without the readers,
  // whose next block begins past them.
  if (blocco->zeros_until > blocco->offset + blocco->length) zeri_fino_ = blocco->zeros_until;
  return lunghezza_ > 0 ? Lettura::pronta : Lettura::finita;
}

// Both files a block further. Finita at the end, or when a read went wrong
// (errore_ then tells what).
Confronto::Lettura Confronto::riempi() {
  const std::uint64_t grandezza = es_.filedes1.grandezza;
  const std::uint64_t resto = grandezza > letti_ ? grandezza - letti_ : 0;
  consumati_ = 0;
  lunghezza_ = 0;
  uguali_fino_ = 0;
  diverse_ = nullptr;
  if (resto == 0 && fine_vista_) return Lettura::finita;
  if (lettori_ && letti_ < zeri_fino_) {
    dati1_ = dati2_ = lettori_->zeros();
    lunghezza_ = static_cast<std::size_t>(std::min<std::uint64_t>(kByteLettura, zeri_fino_ - letti_));
    uguali_fino_ = lunghezza_;
    letti_ += lunghezza_;
    return Lettura::pronta;
  }
  if (lettori_) return dal_pool();
  if (gia_uguale_) {
    if (!zeri_) zeri_.reset(static_cast<std::uint8_t*>(std::calloc(kByteLettura, 1)));
    if (!zeri_) throw std::bad_alloc();
    dati1_ = dati2_ = zeri_.get();
    fine_vista_ = resto < kByteLettura;
    lunghezza_ = static_cast<std::size_t>(std::min<std::uint64_t>(resto, kByteLettura));
    uguali_fino_ = lunghezza_;
    letti_ += lunghezza_;
    return lunghezza_ > 0 ? Lettura::pronta : Lettura::finita;
  }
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
      return Lettura::finita;
    }
  }
  dati1_ = uno_.data();
  dati2_ = due_.data();
  fine_vista_ = ultimo;
  lunghezza_ = static_cast<std::size_t>(ultimo ? resto : n);
  letti_ += lunghezza_;
  return lunghezza_ > 0 ? Lettura::pronta : Lettura::finita;
}

// Save mode writes a full table out and goes on (in directory mode too,
// to the pair's own code file, so no record is lost), and so does a
// directory without stops, whose pairs' code files record every
// difference; print mode stops.
bool Confronto::tabelle_intere() const { return es_.salva || (es_.stato.cartella && es_.opzioni.senza_fermate); }

void Confronto::tabella_piena() {
  if (tabelle_intere()) {
    if (scrittore_) {
      salvafile(es_.codice, *scrittore_);
    } else {
      salvafile(es_.codice, es_.file3);
    }
    azzeracodice(es_.codice);
  } else {
    es_.stato.letto = false;
  }
}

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
  locpr(es_.schermo, cella::kDomanda, kDomanda, kRosso);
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

// The part of the key check that goes by time: at fixed positions, so the
// screen is shown at the same passes however the bytes before them were
// compared.
void Confronto::controllo_tasti(bool tasti) {
  if (es_.stato.posizione % kPassoTasti != 1) return;
  // The readers run ahead and skip holes: a file that changed size is seen
  // here too, not only by a read that comes short; as often as the keys
  // are looked at, not at every check, where holes pass by the gigabyte.
  if (guarda_tasti(tasti) && lettori_) {
    if (const auto quale = cambiato()) {
      errore_ = ErroreConfronto{*quale, Errore{Causa::cambiato}};
      es_.stato.letto = false;
    }
  }
}

namespace {

// Full code blocks made in a burst are written out in pieces of about this
// size: few calls to the file, and what they hold stays in the cache.
constexpr std::size_t kBlocchiUscita = 64 * 1024 / kByteBlocco;
// The readers write the code slots of a block with at most this many
// differences; denser blocks cost less made here from their bits, and
// their slots would need memory beyond what a run may take.
constexpr std::size_t kSlotPerBlocco = 8192;

}  // namespace

// Passes over n bytes that hold no event, in save mode without stops: what
// each would have done, with runs of equal bytes taken at once. A table
// that would fill and go out whole is written as its block straight away.
void Confronto::raffica(std::size_t n) {
  StatoEsecuzione& st = es_.stato;
  Codice& codice = es_.codice;
  const std::uint8_t* uno = dati1_ + consumati_;
  const std::uint8_t* due = dati2_ + consumati_;
  std::int64_t numdiff = st.numdiff;
  std::int64_t ultimadiff = st.ultimadiff;
  bool scritta = st.scritta_diff;
  // The counter catches up at the start of each pass; only the passes at a
  // difference, and the last, can change what it ends with.
  const auto raggiungi = [&] {
    if (numdiff != ultimadiff) {
      ultimadiff = numdiff;
      scritta = true;
    }
  };
  // What the passes at so many differences do to the counter, whole tables
  // apart: the first catches up, each after it catches up with the one
  // before.
  const auto contate = [&](std::size_t quante) {
    if (quante == 0) return;
    raggiungi();
    numdiff += static_cast<std::int64_t>(quante);
    if (quante > 1) {
      ultimadiff = numdiff - 1;
      scritta = true;
    }
  };
  const auto al_codice = [&](const Record& record) {
    contate(1);
    codice.codice[static_cast<std::size_t>(codice.codattuale)] = record;
    if (++codice.codattuale == kRecordTabella) tabella_piena();
  };
  if (diverse_ != nullptr) {
    // The readers found the differences and the bytes: the bytes that
    // agree are not looked at. Where the last burst in the block left off:
    // only the differences passed one by one since are counted again.
    for_each_difference_bit(diverse_, bit_contati_, consumati_ - bit_contati_, [&](std::size_t) { ++valori_usati_; });
  }
  if (diverse_ != nullptr && slot_ != nullptr) {
    // And wrote their slots: whole tables go out as they are, the records
    // of the others are read back from them.
    // How many differences the burst holds: counted on the shorter side
    // of where it ends, as the block's count is known.
    const std::size_t fine = consumati_ + n;
    const std::size_t dopo = lunghezza_ - fine;
    const std::size_t m = dopo < n ? differenze_ - valori_usati_ - count_difference_bits(diverse_, fine, dopo)
                                   : count_difference_bits(diverse_, consumati_, n);
    const std::uint8_t* slot = slot_ + valori_usati_ * kByteSlot;
    const std::uint8_t* valore = valori_ + valori_usati_;
    std::size_t d = 0;
    const auto dallo_slot = [&] {
      al_codice(record_dello_slot(slot + d * kByteSlot, valore[d]));
      ++d;
    };
    while (codice.codattuale != 0 && d < m) dallo_slot();
    const std::size_t intere = (m - d) / kRecordTabella * kRecordTabella;
    if (intere > 0) {
      scrivi_codice(slot + d * kByteSlot, intere * kByteSlot);
      contate(intere);
      d += intere;
    }
    while (d < m) dallo_slot();
    valori_usati_ += m;
    bit_contati_ = fine;
  } else {
    // Where the differences are, and the first file's byte at each, by its
    // place in the burst (k) or its count from the burst's first (d).
    const std::uint64_t* bit = diverse_;
    std::size_t da = consumati_;
    const std::uint8_t* valori = nullptr;
    if (diverse_ != nullptr) {
      valori = valori_ + valori_usati_;
    } else {
      if (bit_locali_.size() < n / 64 + 1) bit_locali_.resize(n / 64 + 1);
      difference_bits(uno, due, n, bit_locali_.data());
      bit = bit_locali_.data();
      da = 0;
    }
    const auto valore = [&](std::size_t k, std::size_t d) { return valori != nullptr ? valori[d] : uno[k]; };
    struct Punto {  // how far the burst got
      DifferenceBitCursor bit;
      CifreCorrenti cifre;
      std::size_t codificato;  // passes up to the position the digits hold
      std::size_t d;           // differences taken
    };
    Punto p{DifferenceBitCursor(bit, da, n), CifreCorrenti(static_cast<std::uint64_t>(st.posizione)), 0, 0};
    // One difference into the table, as its pass would.
    const auto dalla_posizione = [&](std::size_t k) {
      p.cifre.avanza(k + 1 - p.codificato);
      p.codificato = k + 1;
      Record record;
      p.cifre.scrivi(record, valore(k, p.d++));
      al_codice(record);
    };
    std::size_t k = 0;
    while (codice.codattuale != 0 && (k = p.bit.next()) < n) dalla_posizione(k);
    if (codice.codattuale == 0) {
      // Whole tables: their blocks, as salvafile would write them; the
      // table stays empty, as after each of them. A table the burst cannot
      // fill is taken again from where it began, into the table.
      uscita_.resize(kBlocchiUscita * kByteBlocco);
      std::size_t pronti = 0;  // blocks in uscita_
      for (;;) {
        const Punto inizio = p;
        std::uint8_t* slot = uscita_.data() + pronti * kByteBlocco;
        int r = 0;
        for (; r < kRecordTabella && (k = p.bit.next()) < n; ++r, slot += kByteSlot) {
          p.cifre.avanza(k + 1 - p.codificato);
          p.codificato = k + 1;
          p.cifre.scrivi_slot(slot, valore(k, p.d++));
        }
        if (r < kRecordTabella) {
          p = inizio;
          break;
        }
        contate(kRecordTabella);
        if (++pronti == kBlocchiUscita) {
          scrivi_codice(uscita_.data(), pronti * kByteBlocco);
          pronti = 0;
        }
      }
      if (pronti > 0) scrivi_codice(uscita_.data(), pronti * kByteBlocco);
      while ((k = p.bit.next()) < n) dalla_posizione(k);
    }
    if (valori != nullptr) {
      valori_usati_ += p.d;
      bit_contati_ = consumati_ + n;
    }
  }
  if (uno[n - 1] == due[n - 1]) raggiungi();
  st.posizione += static_cast<std::int64_t>(n);
  st.numdiff = numdiff;
  st.ultimadiff = ultimadiff;
  st.scritta_diff = scritta;
  consumati_ += n;
  st.byte1 = dati1_[consumati_ - 1];
  st.byte2 = dati2_[consumati_ - 1];
}

void Confronto::inizia(bool gia_uguale) {
  gia_uguale_ = gia_uguale;
  uno_.resize(kByteLettura + 1);
  due_.resize(kByteLettura + 1);
  fine_vista_ = false;
  lunghezza_ = 0;
  consumati_ = 0;
  letti_ = 0;
  uguali_fino_ = 0;
  diverse_ = nullptr;
  zeri_fino_ = 0;
  lettori_.reset();
  for (FileDescriptor& copia : copie_) copia.reset();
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
  StatoEsecuzione& st = es_.stato;
  if (consumati_ == lunghezza_) {
    const Lettura l = riempi();
    if (l == Lettura::interrotta) return;  // Esc while waiting for the block
    if (l == Lettura::finita) {
      st.letto = false;
      return;
    }
  }
  const bool ferma = !st.comunque && dati1_[consumati_] != dati2_[consumati_];
  if (tasti && ferma) {
    // The passes before a stop read their keys before its question does,
    // and an Esc among them ends the comparison before it.
    leggi_tasti();
    if (st.tasto == kEsc) return;
  }
  st.byte1 = dati1_[consumati_];
  st.byte2 = dati2_[consumati_];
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
  // This pass's own key check, where it cannot wait for a later look: at
  // the run's first pass (keys typed before it), after an answer, and while
  // keys wait.
  if (tasti && (ferma || (st.posizione == 1 && !guardati_) || tasto_in_attesa_)) leggi_tasti();
  controllo_tasti(tasti);
}

std::optional<ErroreConfronto> Confronto::confronta() {
  StatoEsecuzione& st = es_.stato;
  if (letti_ == 0 && !lettori_ && con_lavoratori() && copia_descrittori()) {
    PairReader::Settings impostazioni{kByteLettura, kBlocchiPerLettura, es_.lavoratori, 0};
    // No other core to read ahead on.
    impostazioni.on_caller = es_.lavoratori == 0 && available_cores() == 1;
    if (tabelle_intere()) {
      impostazioni.slot_limit = kSlotPerBlocco;
    }
    lettori_ = std::make_unique<PairReader>(es_.pool, es_.file_system, copie_[0].get(), copie_[1].get(), es_.filedes1.grandezza,
                                            impostazioni, &memoria_);
    if (tabelle_intere()) scrittore_ = std::make_unique<BackgroundWriter>(es_.pool, es_.file3);
    // The wait for the first blocks starts now, not when the pair did.
    ultimo_controllo_ = es_.console.now();
  }
  while (in_corso()) {
    if (consumati_ == lunghezza_) {
      passo_singolo();
      continue;
    }
    // Positions before the next one that has something to show.
    const std::int64_t campione = (st.posizione / kIntervalloCampione + 1) * kIntervalloCampione;
    const std::int64_t tasti = st.posizione < 1 || tasto_in_attesa_
                                   ? st.posizione + 1
                                   : (st.posizione - 1) / kPassoTasti * kPassoTasti + 1 + kPassoTasti;
    const std::int64_t cambio = prossimo_cambio(es_);
    const std::int64_t visibile = std::min(campione, tasti);
    const std::int64_t evento = std::min(cambio, visibile);
    const auto restano = static_cast<std::int64_t>(lunghezza_ - consumati_);
    const std::int64_t margine = std::min<std::int64_t>(evento - 1 - st.posizione, restano);
    if (margine > 0) {
      // Percentage steps alone, before the next pass that can show the
      // screen, are looked at over the whole run of equal bytes at once.
      const std::int64_t fino =
          cambio < visibile ? std::min<std::int64_t>(visibile - 1 - st.posizione, restano) : margine;
      const auto n = static_cast<std::size_t>(fino);
      // The readers already know where the block's first difference is.
      const std::size_t uguali = consumati_ < uguali_fino_
                                     ? std::min(n, uguali_fino_ - consumati_)
                                     : first_difference(dati1_ + consumati_, dati2_ + consumati_, n);
      if (uguali > static_cast<std::size_t>(margine)) {
        // The run passes a percentage step or more: nobody sees the screen
        // until it ends, so its last pass alone draws the percentage reached
        // (the cells of the track between are the same either way).
        raggiungi_diff(st);
        consumati_ += uguali - 1;
        st.posizione += static_cast<std::int64_t>(uguali - 1);
        passo_singolo();  // takes its own bytes
        continue;
      }
      if (uguali > 0) {
        // What each of those passes would have done: the counter catches up
        // in the first.
        raggiungi_diff(st);
        consumati_ += uguali;
        st.posizione += static_cast<std::int64_t>(uguali);
        st.byte1 = st.byte2 = dati1_[consumati_ - 1];
        continue;
      }
      if (st.comunque && tabelle_intere()) {
        raffica(static_cast<std::size_t>(margine));
        continue;
      }
    }
    passo_singolo();
  }
  // The last passes' key checks: made now for a single pair; a directory's
  // wait for the next look, in the next pair, one look less for each of
  // thousands of small pairs.
  if (!st.cartella && !st.senza_risposta && st.tasto != kEsc && !errore_) leggi_tasti();
  riporto_ = std::max<std::int64_t>(0, st.posizione - tasti_fino_);
  // The readers stop here; a read one is in the middle of is not waited
  // for, so Esc ends the comparison whatever they are doing.
  if (lettori_) lettori_->cancel();
  // What the run does next with the code file finds it all there.
  if (scrittore_) {
    scrittore_->finish();
    scrittore_.reset();
  }
  if (lettori_ && es_.salva && !es_.stato.cartella) {
    // A save of one pair has no pair after it: the readers end, and their
    // descriptors and memory go, on a thread of their own, in that order.
    // A directory keeps them for its next pair.
    struct Lettori {
      FileDescriptor copie[2];
      ReadBuffers memoria;
      std::unique_ptr<PairReader> pool;  // last: it goes first
    };
    sgombero_.release(Lettori{{std::move(copie_[0]), std::move(copie_[1])}, std::move(memoria_), std::move(lettori_)});
    memoria_ = ReadBuffers{};
  }
  scrivi_diff(es_);
  return errore_;
}

std::optional<ErroreConfronto> confronta(Confronto& confronto) { return confronto.confronta(); }

}  // namespace pelvaro
