#pragma once
// The search for the next or the previous difference, and the count of all
// of them, a block at a time: the caller runs them in steps and looks at the
// keyboard in between, so a pass over gigabytes of equal bytes can show how
// far it got and be stopped. Memory is two blocks, whatever the files' size.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/errore.h"
#include "vedi/coppia.h"

namespace pelvaro {

// Bytes of each file read per step: the size pelvaro reads in.
inline constexpr std::size_t kBloccoRicerca = 256 * 1024;

enum class Verso { avanti, indietro };

enum class StatoRicerca { in_corso, trovata, nessuna, errore };

// The same stretch of both files, read side by side into buffers on page
// boundaries: the kernel copies into them several times faster.
class DueBlocchi {
 public:
  explicit DueBlocchi(std::size_t blocco);

  // Both files' n bytes at offset; false when one could not give them all
  // (file() and errore() tell which and why).
  bool leggi(const Coppia& coppia, std::uint64_t offset, std::size_t n);
  const std::uint8_t* uno() const { return uno_.get(); }
  const std::uint8_t* due() const { return due_.get(); }
  std::size_t blocco() const { return blocco_; }
  int file() const { return file_; }
  const Errore& errore() const { return errore_; }

 private:
  struct Libera {
    void operator()(std::uint8_t* p) const;
  };
  std::size_t blocco_;
  std::unique_ptr<std::uint8_t[], Libera> uno_;
  std::unique_ptr<std::uint8_t[], Libera> due_;
  int file_ = 0;
  Errore errore_;
};

class Ricerca {
 public:
  // Looks through the offsets [inizio, fine) of the common part for the
  // first (avanti) or the last (indietro) at which the files differ. With
  // `coda`, a forward search that finds none lands on the start of the
  // region past the shorter file's end.
  Ricerca(const Coppia& coppia, Verso verso, std::uint64_t inizio, std::uint64_t fine, bool coda,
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
  int file_errore() const { return blocchi_.file(); }
  const Errore& errore() const { return blocchi_.errore(); }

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
  DueBlocchi blocchi_;
};

// The searches the viewer makes, from the offset it stands on.
Ricerca successiva(const Coppia& coppia, std::uint64_t da, std::size_t blocco = kBloccoRicerca);
Ricerca precedente(const Coppia& coppia, std::uint64_t da, std::size_t blocco = kBloccoRicerca);
Ricerca prima(const Coppia& coppia, std::size_t blocco = kBloccoRicerca);
Ricerca ultima(const Coppia& coppia, std::size_t blocco = kBloccoRicerca);

// Counts every difference of the pair (the region past the shorter file's
// end as one), and those before offset `fino`.
class Conteggio {
 public:
  Conteggio(const Coppia& coppia, std::uint64_t fino, std::size_t blocco = kBloccoRicerca);

  // One block of each file: in_corso, nessuna once everything is counted,
  // or errore.
  StatoRicerca passo();
  StatoRicerca completa();

  StatoRicerca stato() const { return stato_; }
  std::uint64_t totale() const { return totale_; }
  std::uint64_t prima_di() const { return prima_di_; }
  std::uint64_t raggiunto() const { return letti_; }
  double frazione() const;
  int file_errore() const { return blocchi_.file(); }
  const Errore& errore() const { return blocchi_.errore(); }

 private:
  const Coppia& coppia_;
  std::uint64_t fino_;
  std::uint64_t letti_ = 0;
  std::uint64_t totale_ = 0;
  std::uint64_t prima_di_ = 0;
  StatoRicerca stato_ = StatoRicerca::in_corso;
  DueBlocchi blocchi_;
};

}  // namespace pelvaro
