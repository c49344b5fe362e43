#include "vedi/ricerca.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/first_difference.h"
#include "platform/thread_pool.h"

namespace pelvaro {
namespace {

constexpr std::uint64_t kPaginaFile = 4096;
// Readers at most: their buffers, a few blocks each, keep the viewer small.
constexpr unsigned kLavoratoriMassimi = 8;
// How long a step waits for a block before it lets the caller look at the keys.
constexpr auto kAttesaBlocco = std::chrono::milliseconds(20);

}  // namespace

const PairBlock* LettoriRicerca::prossimo(const Coppia& coppia, Verso verso, std::uint64_t inizio,
                                          std::uint64_t fine) {
  if (!lettori_) {
    // Blocks that start and end on page boundaries of the file: the kernel
    // copies a block off them several times faster.
    std::uint64_t da = inizio, a = fine;
    if (blocco_ >= kPaginaFile) {
      if (verso == Verso::avanti) {
        da = inizio / kPaginaFile * kPaginaFile;
      } else {
        a = std::min(coppia.comune(), (fine + kPaginaFile - 1) / kPaginaFile * kPaginaFile);
      }
    }
    base_ = da;
    PairReader::Settings impostazioni;
    impostazioni.block_size = blocco_;
    impostazioni.start = da;
    impostazioni.backward = verso == Verso::indietro;
    impostazioni.workers = std::min(available_cores(), kLavoratoriMassimi);
    impostazioni.on_caller = a - da < kMinimoLavoratori || available_cores() == 1;
    lettori_ = std::make_unique<PairReader>(pool_, coppia.file(1).file_system(), coppia.file(1).descriptor(),
                                            coppia.file(2).descriptor(), a - da, impostazioni, &memoria_);
  }
  return lettori_->next(kAttesaBlocco);
}

namespace {

// Why a block could not be read, as the viewer says it: a file that ended
// before its size is one that became shorter.
Errore errore_blocco(const PairBlock& b) { return b.error.causa == Causa::cambiato ? Errore{Causa::accorciato, 0} : b.error; }

// Where a block lies in the files.
std::uint64_t inizio_blocco(const LettoriRicerca& l, const PairBlock& b) { return l.base() + b.offset; }

}  // namespace

Ricerca::Ricerca(ThreadPool& pool, const Coppia& coppia, Verso verso, std::uint64_t inizio, std::uint64_t fine, bool coda,
                 std::size_t blocco)
    : coppia_(coppia),
      verso_(verso),
      inizio_(inizio),
      fine_(std::max(inizio, std::min(fine, coppia.comune()))),
      coda_(coda && coppia.coda() && inizio <= coppia.comune()),
      basso_(inizio_),
      alto_(fine_),
      lettori_(pool, blocco) {}

double Ricerca::frazione() const {
  if (fine_ == inizio_) return 1.0;
  return static_cast<double>((basso_ - inizio_) + (fine_ - alto_)) / static_cast<double>(fine_ - inizio_);
}

StatoRicerca Ricerca::passo() {
  if (stato_ != StatoRicerca::in_corso) return stato_;
  if (basso_ >= alto_) {
    if (coda_) {
      trovata_ = coppia_.comune();
      return stato_ = StatoRicerca::trovata;
    }
    return stato_ = StatoRicerca::nessuna;
  }
  const PairBlock* b = lettori_.prossimo(coppia_, verso_, inizio_, fine_);
  if (b == nullptr) return stato_;
  if (b->failed_file != 0) {
    file_errore_ = b->failed_file;
    errore_ = errore_blocco(*b);
    return stato_ = StatoRicerca::errore;
  }
  // The block's bytes inside what is still to be looked at.
  const std::uint64_t inizio = inizio_blocco(lettori_, *b);
  const std::uint64_t da = std::max(inizio, basso_);
  const std::uint64_t a = std::min(inizio + b->length, alto_);
  if (da < a && b->equal_prefix < b->length) {
    const auto salto = static_cast<std::size_t>(da - inizio);
    const auto n = static_cast<std::size_t>(a - da);
    const std::size_t i = verso_ == Verso::avanti ? first_difference(b->first + salto, b->second + salto, n)
                                                  : last_difference(b->first + salto, b->second + salto, n);
    if (i < n) {
      trovata_ = da + i;
      return stato_ = StatoRicerca::trovata;
    }
  }
  if (verso_ == Verso::avanti) {
    // Past a run of holes of both files at once: the next block begins there.
    const std::uint64_t oltre =
        b->zeros_until > b->offset + b->length ? lettori_.base() + b->zeros_until : inizio + b->length;
    basso_ = std::min(std::max(basso_, oltre), alto_);
  } else {
    alto_ = std::max(std::min(alto_, inizio), basso_);
  }
  return stato_;
}

StatoRicerca Ricerca::completa() {
  while (passo() == StatoRicerca::in_corso) {
  }
  return stato_;
}

Ricerca successiva(ThreadPool& pool, const Coppia& coppia, std::uint64_t da, std::size_t blocco) {
  return Ricerca(pool, coppia, Verso::avanti, da + 1, coppia.comune(), true, blocco);
}

Ricerca precedente(ThreadPool& pool, const Coppia& coppia, std::uint64_t da, std::size_t blocco) {
  return Ricerca(pool, coppia, Verso::indietro, 0, std::min(da, coppia.comune()), false, blocco);
}

Ricerca prima(ThreadPool& pool, const Coppia& coppia, std::size_t blocco) {
  return Ricerca(pool, coppia, Verso::avanti, 0, coppia.comune(), true, blocco);
}

Ricerca ultima(ThreadPool& pool, const Coppia& coppia, std::size_t blocco) {
  // The region past the shorter file's end comes after every other difference.
  if (coppia.coda()) return Ricerca(pool, coppia, Verso::avanti, coppia.comune(), coppia.comune(), true, blocco);
  return Ricerca(pool, coppia, Verso::indietro, 0, coppia.comune(), false, blocco);
}

Conteggio::Conteggio(ThreadPool& pool, const Coppia& coppia, std::uint64_t fino, std::size_t blocco)
    : coppia_(coppia), fino_(fino), lettori_(pool, blocco) {}

double Conteggio::frazione() const {
  if (coppia_.comune() == 0) return 1.0;
  return static_cast<double>(letti_) / static_cast<double>(coppia_.comune());
}

StatoRicerca Conteggio::passo() {
  if (stato_ != StatoRicerca::in_corso) return stato_;
  const std::uint64_t comune = coppia_.comune();
  if (letti_ >= comune) {
    if (coppia_.coda()) {
      ++totale_;
      if (comune < fino_) ++prima_di_;
    }
    return stato_ = StatoRicerca::nessuna;
  }
  const PairBlock* b = lettori_.prossimo(coppia_, Verso::avanti, 0, comune);
  if (b == nullptr) return stato_;
  if (b->failed_file != 0) {
    file_errore_ = b->failed_file;
    errore_ = errore_blocco(*b);
    return stato_ = StatoRicerca::errore;
  }
  // The readers counted the block's differences; only the one that holds
  // `fino` is split.
  totale_ += b->differences;
  if (b->offset + b->length <= fino_) {
    prima_di_ += b->differences;
  } else if (b->offset < fino_ && b->differences > 0) {
    prima_di_ += count_difference_bits(b->differ, 0, static_cast<std::size_t>(fino_ - b->offset));
  }
  letti_ = b->zeros_until > b->offset + b->length ? b->zeros_until : b->offset + b->length;
  return stato_;
}

StatoRicerca Conteggio::completa() {
  while (passo() == StatoRicerca::in_corso) {
  }
  return stato_;
}

}  // namespace pelvaro
