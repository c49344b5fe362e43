#include "engine/motore_blocchi.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "code/blocco.h"
#include "code/scrittore_codice.h"
#include "engine/first_difference.h"

namespace pelvaro {
namespace {

// Each read of the pool takes this many blocks: fewer wake-ups of the
// readers, while what they read still fits the cores' caches.
constexpr unsigned kBlocchiPerLettura = 2;
// How long the wait for a block goes on between two words to the program.
constexpr auto kAttesaBlocco = std::chrono::milliseconds(5);
// The slots made in a burst go to the program in pieces of about 64 KiB
// (whole tables): few calls to the code file, and what they hold stays in
// the cache.
constexpr std::size_t kSlotUscita = 64 * 1024 / kByteBlocco * kRecordTabella;
// The readers write the code slots of a block with at most this many
// differences; denser blocks cost less made here from their bits, and
// their slots would need memory beyond what a run may take.
constexpr std::size_t kSlotPerBlocco = 8192;

}  // namespace

void MotoreBlocchi::LiberaZeri::operator()(std::uint8_t* p) const { std::free(p); }

// True when the pair is read by the engine's readers: by a pool of threads
// ahead of the comparison, or on one core by this thread, holes passed over
// all the same.
bool MotoreBlocchi::con_lavoratori(unsigned lavoratori) const {
  if (gia_uguale_ || lavoratori == 1) return false;
  if (lavoratori == 0) return grandezza_ >= kMinimoLavoratori;
  return true;
}

// Descriptors of the pair's files for the pool alone; false (and the pair
// read on this thread) when the system gives none.
bool MotoreBlocchi::copia_descrittori() {
  copie_[0] = FileDescriptor(file_system_.dup(primo_.descriptor()));
  copie_[1] = FileDescriptor(file_system_.dup(secondo_.descriptor()));
  if (copie_[0].valid() && copie_[1].valid()) return true;
  for (FileDescriptor& copia : copie_) copia.reset();
  return false;
}

std::optional<QualeFile> MotoreBlocchi::cambiato() const {
  if (size_now(file_system_, primo_.descriptor()) != static_cast<long long>(attesa_[0])) return QualeFile::primo;
  if (size_now(file_system_, secondo_.descriptor()) != static_cast<long long>(attesa_[1])) return QualeFile::secondo;
  return std::nullopt;
}

// The next block from the pool. A long wait for it is the program's to
// look at, so Esc ends the comparison whatever the readers are doing.
MotoreBlocchi::Lettura MotoreBlocchi::dal_pool(EventiMotore& eventi) {
  const PairBlock* blocco = lettori_->next(kAttesaBlocco);
  if (blocco == nullptr) {
    while ((blocco = lettori_->next(kAttesaBlocco)) == nullptr) {
      if (lettori_->done()) return Lettura::finita;  // cannot happen: the last block says it is
      if (!eventi.attesa()) return Lettura::interrotta;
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
MotoreBlocchi::Lettura MotoreBlocchi::riempi(EventiMotore& eventi) {
  const std::uint64_t resto = grandezza_ > letti_ ? grandezza_ - letti_ : 0;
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
  if (lettori_) return dal_pool(eventi);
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
  InputFile* file[2] = {&primo_, &secondo_};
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

// Passes over n bytes that hold no event, with no stops: each difference
// as its code slot, runs of equal bytes taken at once, the slots handed to
// the program thousands at a time.
void MotoreBlocchi::raffica(std::size_t n, EventiMotore& eventi) {
  const std::uint8_t* uno = dati1_ + consumati_;
  const std::uint8_t* due = dati2_ + consumati_;
  std::size_t contate = 0;  // differences taken
  if (diverse_ != nullptr) {
    // The readers found the differences and the bytes: the bytes that
    // agree are not looked at. Where the last burst in the block left off:
    // only the differences passed one by one since are counted again.
    for_each_difference_bit(diverse_, bit_contati_, consumati_ - bit_contati_, [&](std::size_t) { ++valori_usati_; });
  }
  if (diverse_ != nullptr && slot_ != nullptr) {
    // And wrote their slots: they go as they are.
    // How many differences the burst holds: counted on the shorter side
    // of where it ends, as the block's count is known.
    const std::size_t fine = consumati_ + n;
    const std::size_t dopo = lunghezza_ - fine;
    contate = dopo < n ? differenze_ - valori_usati_ - count_difference_bits(diverse_, fine, dopo)
                       : count_difference_bits(diverse_, consumati_, n);
    if (contate > 0) eventi.slot(slot_ + valori_usati_ * kByteSlot, contate);
    valori_usati_ += contate;
    bit_contati_ = fine;
  } else {
    // Where the differences are, and the first file's byte at each, by its
    // place in the burst (k) or its count from the burst's first.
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
    uscita_.resize(kSlotUscita * kByteSlot);
    ScrittoreCodice::SlotInOrdine slot(static_cast<std::uint64_t>(posizione_));
    std::uint8_t* dove = uscita_.data();
    std::size_t pronti = 0;  // slots in uscita_
    DifferenceBitCursor cursore(bit, da, n);
    for (std::size_t k; (k = cursore.next()) < n;) {
      dove = slot.scrivi(dove, k, valori != nullptr ? valori[contate] : uno[k]);
      ++contate;
      if (++pronti == kSlotUscita) {
        eventi.slot(uscita_.data(), pronti);
        dove = uscita_.data();
        pronti = 0;
      }
    }
    if (pronti > 0) eventi.slot(uscita_.data(), pronti);
    if (valori != nullptr) {
      valori_usati_ += contate;
      bit_contati_ = consumati_ + n;
    }
  }
  posizione_ += static_cast<std::int64_t>(n);
  consumati_ += n;
  eventi.raffica(posizione_, static_cast<std::int64_t>(contate), dati1_[consumati_ - 1], dati2_[consumati_ - 1]);
}

void MotoreBlocchi::inizia(std::uint64_t grandezza, std::int64_t posizione, bool gia_uguale) {
  grandezza_ = grandezza;
  attesa_[0] = attesa_[1] = grandezza;
  posizione_ = posizione;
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
}

bool MotoreBlocchi::avvia_lettori(unsigned lavoratori, bool slot) {
  if (letti_ != 0 || lettori_ || !con_lavoratori(lavoratori) || !copia_descrittori()) return false;
  PairReader::Settings impostazioni{kByteLettura, kBlocchiPerLettura, lavoratori, 0};
  // No other core to read ahead on.
  impostazioni.on_caller = lavoratori == 0 && available_cores() == 1;
  if (slot) impostazioni.slot_limit = kSlotPerBlocco;
  lettori_ = std::make_unique<PairReader>(pool_, file_system_, copie_[0].get(), copie_[1].get(), grandezza_, impostazioni,
                                          &memoria_);
  return true;
}

void MotoreBlocchi::passo(EventiMotore& eventi) {
  if (consumati_ == lunghezza_) {
    const Lettura l = riempi(eventi);
    if (l == Lettura::interrotta) return;  // the program ended it while waiting for the block
    if (l == Lettura::finita) {
      eventi.fine(errore_);
      return;
    }
  }
  if (!eventi.passo(posizione_ + 1, dati1_[consumati_], dati2_[consumati_])) return;
  ++consumati_;
  ++posizione_;
}

void MotoreBlocchi::confronta(EventiMotore& eventi) {
  while (eventi.in_corso()) {
    if (consumati_ == lunghezza_) {
      passo(eventi);
      continue;
    }
    // Positions before the next one that has something to show.
    const EventiMotore::Orizzonte o = eventi.orizzonte();
    const std::int64_t evento = std::min(o.cambio, o.vista);
    const auto restano = static_cast<std::int64_t>(lunghezza_ - consumati_);
    const std::int64_t margine = std::min<std::int64_t>(evento - 1 - posizione_, restano);
    if (margine > 0) {
      // Percentage steps alone, before the next pass that can show the
      // screen, are looked at over the whole run of equal bytes at once.
      const std::int64_t fino = o.cambio < o.vista ? std::min<std::int64_t>(o.vista - 1 - posizione_, restano) : margine;
      const auto n = static_cast<std::size_t>(fino);
      // The readers already know where the block's first difference is.
      const std::size_t uguali = consumati_ < uguali_fino_ ? std::min(n, uguali_fino_ - consumati_)
                                                           : first_difference(dati1_ + consumati_, dati2_ + consumati_, n);
      if (uguali > static_cast<std::size_t>(margine)) {
        // The run passes a percentage step or more: nobody sees the screen
        // until it ends, so its last pass alone is made on its own (the
        // program draws the percentage reached there).
        consumati_ += uguali - 1;
        posizione_ += static_cast<std::int64_t>(uguali - 1);
        eventi.uguali(posizione_, dati1_[consumati_ - 1]);
        passo(eventi);  // takes its own bytes
        continue;
      }
      if (uguali > 0) {
        consumati_ += uguali;
        posizione_ += static_cast<std::int64_t>(uguali);
        eventi.uguali(posizione_, dati1_[consumati_ - 1]);
        continue;
      }
      if (o.raffiche) {
        raffica(static_cast<std::size_t>(margine), eventi);
        continue;
      }
    }
    passo(eventi);
  }
}

void MotoreBlocchi::ferma_lettori() {
  if (lettori_) lettori_->cancel();
}

void MotoreBlocchi::lascia_lettori() {
  if (!lettori_) return;
  struct Lettori {
    FileDescriptor copie[2];
    ReadBuffers memoria;
    std::unique_ptr<PairReader> pool;  // last: it goes first
  };
  sgombero_.release(Lettori{{std::move(copie_[0]), std::move(copie_[1])}, std::move(memoria_), std::move(lettori_)});
  memoria_ = ReadBuffers{};
}

}  // namespace pelvaro
