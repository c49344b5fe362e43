#include "vedi/ricerca.h"

#include <algorithm>
#include <new>

#include "engine/first_difference.h"

namespace pelvaro {
namespace {

constexpr std::align_val_t kPagina{4096};
constexpr std::uint64_t kPaginaFile = 4096;

}  // namespace

void DueBlocchi::Libera::operator()(std::uint8_t* p) const { ::operator delete[](p, kPagina); }

DueBlocchi::DueBlocchi(std::size_t blocco) : blocco_(std::max<std::size_t>(blocco, 1)) {}

bool DueBlocchi::leggi(const Coppia& coppia, std::uint64_t offset, std::size_t n) {
  if (!uno_) {
    // Only once there is something to read: a search that ends at once costs nothing.
    uno_.reset(new (kPagina) std::uint8_t[blocco_]);
    due_.reset(new (kPagina) std::uint8_t[blocco_]);
  }
  std::uint8_t* dest[2] = {uno_.get(), due_.get()};
  for (int i = 0; i < 2; ++i) {
    const ReadResult r = coppia.file(i + 1).read_at(offset, dest[i], n);
    if (r.error || r.count != n) {
      file_ = i + 1;
      errore_ = r.error ? r.error : Errore{Causa::accorciato, 0};
      return false;
    }
  }
  return true;
}

Ricerca::Ricerca(const Coppia& coppia, Verso verso, std::uint64_t inizio, std::uint64_t fine, bool coda,
                 std::size_t blocco)
    : coppia_(coppia),
      verso_(verso),
      inizio_(inizio),
      fine_(std::max(inizio, std::min(fine, coppia.comune()))),
      coda_(coda && coppia.coda() && inizio <= coppia.comune()),
      basso_(inizio_),
      alto_(fine_),
      blocchi_(blocco) {}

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
  const std::size_t blocco = blocchi_.blocco();
  auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blocco, alto_ - basso_));
  std::uint64_t da = verso_ == Verso::avanti ? basso_ : alto_ - n;
  // Blocks that start and end on page boundaries of the file: the kernel
  // copies a block off them several times slower.
  if (blocco >= kPaginaFile) {
    if (verso_ == Verso::avanti) {
      const std::uint64_t fine = (da + n) / kPaginaFile * kPaginaFile;
      if (fine > da) n = static_cast<std::size_t>(fine - da);
    } else {
      const std::uint64_t inizio = (da + kPaginaFile - 1) / kPaginaFile * kPaginaFile;
      if (inizio < alto_) {
        da = inizio;
        n = static_cast<std::size_t>(alto_ - da);
      }
    }
  }
  if (!blocchi_.leggi(coppia_, da, n)) return stato_ = StatoRicerca::errore;
  const std::size_t i = verso_ == Verso::avanti ? first_difference(blocchi_.uno(), blocchi_.due(), n)
                                                : last_difference(blocchi_.uno(), blocchi_.due(), n);
  if (i < n) {
    trovata_ = da + i;
    return stato_ = StatoRicerca::trovata;
  }
  if (verso_ == Verso::avanti) {
    basso_ += n;
  } else {
    alto_ -= n;
  }
  return stato_;
}

StatoRicerca Ricerca::completa() {
  while (passo() == StatoRicerca::in_corso) {
  }
  return stato_;
}

Ricerca successiva(const Coppia& coppia, std::uint64_t da, std::size_t blocco) {
  return Ricerca(coppia, Verso::avanti, da + 1, coppia.comune(), true, blocco);
}

Ricerca precedente(const Coppia& coppia, std::uint64_t da, std::size_t blocco) {
  return Ricerca(coppia, Verso::indietro, 0, std::min(da, coppia.comune()), false, blocco);
}

Ricerca prima(const Coppia& coppia, std::size_t blocco) {
  return Ricerca(coppia, Verso::avanti, 0, coppia.comune(), true, blocco);
}

Ricerca ultima(const Coppia& coppia, std::size_t blocco) {
  // The region past the shorter file's end comes after every other difference.
  if (coppia.coda()) return Ricerca(coppia, Verso::avanti, coppia.comune(), coppia.comune(), true, blocco);
  return Ricerca(coppia, Verso::indietro, 0, coppia.comune(), false, blocco);
}

Conteggio::Conteggio(const Coppia& coppia, std::uint64_t fino, std::size_t blocco)
    : coppia_(coppia), fino_(fino), blocchi_(blocco) {}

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
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blocchi_.blocco(), comune - letti_));
  if (!blocchi_.leggi(coppia_, letti_, n)) return stato_ = StatoRicerca::errore;
  const std::uint8_t* a = blocchi_.uno();
  const std::uint8_t* b = blocchi_.due();
  for (std::size_t i = first_difference(a, b, n); i < n; i += 1 + first_difference(a + i + 1, b + i + 1, n - i - 1)) {
    ++totale_;
    if (letti_ + i < fino_) ++prima_di_;
  }
  letti_ += n;
  return stato_;
}

StatoRicerca Conteggio::completa() {
  while (passo() == StatoRicerca::in_corso) {
  }
  return stato_;
}

}  // namespace pelvaro
