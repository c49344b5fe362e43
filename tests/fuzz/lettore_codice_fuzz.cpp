// Feeds arbitrary bytes to the code file decoder, whole and in pieces that
// break at places chosen from the input itself, and checks that both give
// the same records and the same verdict, and that a verdict is sound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "code/lettore_codice.h"
#include "code/blocco.h"

namespace {

void verifica(bool condizione, const char* cosa) {
  if (!condizione) {
    std::fprintf(stderr, "lettore_codice_fuzz: %s\n", cosa);
    std::abort();
  }
}

// A fixed function of the input, so that every run of one input repeats.
std::uint64_t impronta(const std::uint8_t* dati, std::size_t n) {
  std::uint64_t h = 14695981039346656037ULL;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ dati[i]) * 1099511628211ULL;
  return h | 1;
}

std::uint64_t prossimo(std::uint64_t& stato) {
  stato ^= stato << 13;
  stato ^= stato >> 7;
  stato ^= stato << 17;
  return stato;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  using namespace pelvaro;
  std::uint64_t stato = impronta(dati, n);
  // Now and then a limit low enough to be met.
  const std::uint64_t limite = prossimo(stato) % 4 == 0 ? prossimo(stato) % 100000 : kSenzaLimite;
  const std::span<const std::uint8_t> tutto(dati, n);

  LettoreCodice intero(limite);
  std::vector<Correzione> da_intero;
  intero.alimenta(tutto, da_intero);
  intero.termina();

  LettoreCodice a_pezzi(limite);
  std::vector<Correzione> da_pezzi;
  for (std::size_t i = 0; i < n;) {
    const std::size_t lunghezza = std::min<std::size_t>(n - i, prossimo(stato) % 400);
    a_pezzi.alimenta(tutto.subspan(i, lunghezza), da_pezzi);
    i += lunghezza;
  }
  a_pezzi.termina();

  verifica(intero.guasto() == a_pezzi.guasto(), "the verdict depends on the pieces");
  verifica(da_intero == da_pezzi, "the records depend on the pieces");
  verifica(intero.record_letti() == da_intero.size(), "record count");

  std::uint64_t precedente = 0;
  for (const Correzione& c : da_intero) {
    verifica(c.posizione > precedente && c.posizione <= limite, "position out of order or range");
    precedente = c.posizione;
  }
  if (intero.guasto()) {
    verifica(intero.guasto()->offset <= n, "fault beyond the input");
    verifica(!descrizione(*intero.guasto()).empty(), "fault without a description");
  } else {
    verifica(n == intero.blocchi() * kByteBlocco + (intero.ha_fine() ? 1 : 0), "valid file of a wrong length");
    verifica(intero.blocchi() > 0, "valid file without a block");
    verifica(da_intero.size() <= intero.blocchi() * kRecordTabella, "more records than slots");
  }
  return 0;
}
