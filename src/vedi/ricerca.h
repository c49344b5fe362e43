#pragma once
// The search for the next or the previous difference, a block at a time:
// the caller runs it in steps and looks at the keyboard in between, so a
// search across gigabytes of equal bytes can show how far it got and be
// stopped. Memory is two blocks, whatever the size of the files.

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
  int file_errore() const { return file_errore_; }
  const Errore& errore() const { return errore_; }

 private:
  struct Libera {
    void operator()(std::uint8_t* p) const;
  };
  using Buffer = std::unique_ptr<std::uint8_t[], Libera>;

  bool leggi(std::uint64_t offset, std::size_t n);

  const Coppia& coppia_;
  Verso verso_;
  std::uint64_t inizio_;
  std::uint64_t fine_;
  bool coda_;
  std::size_t blocco_;
  std::uint64_t basso_;  // [basso_, alto_) is still to be looked at
  std::uint64_t alto_;
  StatoRicerca stato_ = StatoRicerca::in_corso;
  std::uint64_t trovata_ = 0;
  int file_errore_ = 0;
  Errore errore_;
  Buffer uno_;
  Buffer due_;
};

// The searches the viewer makes, from the offset it stands on.
Ricerca successiva(const Coppia& coppia, std::uint64_t da, std::size_t blocco = kBloccoRicerca);
Ricerca precedente(const Coppia& coppia, std::uint64_t da, std::size_t blocco = kBloccoRicerca);
Ricerca prima(const Coppia& coppia, std::size_t blocco = kBloccoRicerca);
Ricerca ultima(const Coppia& coppia, std::size_t blocco = kBloccoRicerca);

}  // namespace pelvaro
