#pragma once
// The search for the next or the previous difference, and the count of all
// of them, on the engine's readers: the caller runs them a block at a time
// and looks at the keyboard in between, so a pass over gigabytes of equal
// bytes can show how far it got and be stopped. Holes of both files are not
// read; memory is a few blocks per reader, whatever the files' size.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/pair_reader.h"
#include "platform/errore.h"
#include "platform/thread_pool.h"
#include "vedi/coppia.h"

namespace pelvaro {

// Bytes of each file read per step: the size pelvaro reads in.
inline constexpr std::size_t kBloccoRicerca = kByteLettura;

enum class Verso { avanti, indietro };

enum class StatoRicerca { in_corso, trovata, nessuna, errore };

// The engine's readers over one stretch of the pair, forward or backward,
// handed out a block at a time; nothing is read before the first step.
class LettoriRicerca {
 public:
  LettoriRicerca(ThreadPool& pool, std::size_t blocco) : pool_(pool), blocco_(std::max<std::size_t>(blocco, 1)) {}

  // The next block of [inizio, fine) in the files; nullptr when it is not
  // ready yet (the caller steps again) or after a block with failed_file.
  // `inizio` of the block handed out is its offset in the files.
  const PairBlock* prossimo(const Coppia& coppia, Verso verso, std::uint64_t inizio, std::uint64_t fine);
  std::uint64_t base() const { return base_; }
  std::size_t blocco() const { return blocco_; }

 private:
  ThreadPool& pool_;
  std::size_t blocco_;
  std::uint64_t base_ = 0;
  ReadBuffers memoria_;  // before the readers: they write into it
  std::unique_ptr<PairReader> lettori_;
};

class Ricerca {
 public:
  // Looks through the offsets [inizio, fine) of the common part for the
  // first (avanti) or the last (indietro) at which the files differ. With
  // `coda`, a forward search that finds none lands on the start of the
  // region past the shorter file's end.
  Ricerca(ThreadPool& pool, const Coppia& coppia, Verso verso, std::uint64_t inizio, std::uint64_t fine, bool coda,
          std::size_t blocco = kBloccoRicerca);

  // One block of each file.
  StatoRicerca passo();
  // Steps until the search ends.
  StatoRicerca completa();

  StatoRicerca stato() const { return stato_; }
  Verso verso() const { return verso_; }
  // The offset found.
  std::uint64_t trovata() const { return trovata_; }
  // Where the search has got to: every offset before it (avanti) or from
  // it on (indietro) has been looked at.
  std::uint64_t raggiunto() const { return verso_ == Verso::avanti ? basso_ : alto_; }
  // Share of the range looked at, 0..1.
  double frazione() const;
  // After StatoRicerca::errore: which file (1 or 2) and why.
  int file_errore() const { return file_errore_; }
  const Errore& errore() const { return errore_; }

 private:
  const Coppia& coppia_;
  Verso verso_;
  std::uint64_t inizio_;
  std::uint64_t fine_;
  bool coda_;
  std::uint64_t basso_;  // [basso_, alto_) is still to be looked at
  std::uint64_t alto_;
  StatoRicerca stato_ = StatoRicerca::in_corso;
  std::uint64_t trovata_ = 0;
  int file_errore_ = 0;
  Errore errore_;
  LettoriRicerca lettori_;
};

// The searches the viewer makes, from the offset it stands on.
// Their readers are threads of `pool`.
Ricerca successiva(ThreadPool& pool, const Coppia& coppia, std::uint64_t da, std::size_t blocco = kBloccoRicerca);
Ricerca precedente(ThreadPool& pool, const Coppia& coppia, std::uint64_t da, std::size_t blocco = kBloccoRicerca);
Ricerca prima(ThreadPool& pool, const Coppia& coppia, std::size_t blocco = kBloccoRicerca);
Ricerca ultima(ThreadPool& pool, const Coppia& coppia, std::size_t blocco = kBloccoRicerca);

// Counts every difference of the pair (the region past the shorter file's
// end as one), and those before offset `fino`.
class Conteggio {
 public:
  Conteggio(ThreadPool& pool, const Coppia& coppia, std::uint64_t fino, std::size_t blocco = kBloccoRicerca);

  // One block of each file: in_corso, nessuna once everything is counted,
  // or errore.
  StatoRicerca passo();
  StatoRicerca completa();

  StatoRicerca stato() const { return stato_; }
  std::uint64_t totale() const { return totale_; }
  std::uint64_t prima_di() const { return prima_di_; }
  std::uint64_t raggiunto() const { return letti_; }
  double frazione() const;
  int file_errore() const { return file_errore_; }
  const Errore& errore() const { return errore_; }

 private:
  const Coppia& coppia_;
  std::uint64_t fino_;
  std::uint64_t letti_ = 0;
  std::uint64_t totale_ = 0;
  std::uint64_t prima_di_ = 0;
  StatoRicerca stato_ = StatoRicerca::in_corso;
  int file_errore_ = 0;
  Errore errore_;
  LettoriRicerca lettori_;
};

}  // namespace pelvaro
