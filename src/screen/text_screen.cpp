#include "screen/text_screen.h"

#include <cstdio>

namespace pelvaro {

void cursore(ScreenModel& schermo, int riga, int colonna) { schermo.set_cursor(riga, colonna); }

void stampa(ScreenModel& schermo, int carattere, int riga, int colonna, int attributo) {
  cursore(schermo, riga, colonna);
  schermo.put(riga, colonna, static_cast<std::uint8_t>(carattere),
              static_cast<std::uint8_t>(attributo));
}

void puliscischermo(ScreenModel& schermo) { schermo.clear(); }

int lunghezza(std::string_view testo) {
  const auto fine = testo.find('\n');
  return static_cast<int>(fine == std::string_view::npos ? testo.size() : fine);
}

void locpr(ScreenModel& schermo, int colonna, int riga, std::string_view testo, int attributo) {
  const int n = lunghezza(testo);
  for (int i = 0; i < n; ++i) stampa(schermo, static_cast<unsigned char>(testo[i]), riga, colonna + i, attributo);
}

void locprnum(ScreenModel& schermo, int colonna, int riga, std::string_view modello,
              int attributo, std::span<const std::int64_t> valori) {
  const int n = lunghezza(modello);
  int k = 0;
  std::size_t v = 0;
  for (int j = 0; j < n; ++j) {
    if (modello[j] != kSegnaNumero) {
      stampa(schermo, static_cast<unsigned char>(modello[j]), riga, colonna + k, attributo);
      ++k;
      continue;
    }
    // A template with more placeholders than values shows 0 for the missing ones.
    const std::int64_t x = v < valori.size() ? valori[v] : 0;
    ++v;
    char cifre[24];
    const int n_cifre = std::snprintf(cifre, sizeof cifre, "%lld", static_cast<long long>(x));
    for (int i = 0; i < n_cifre; ++i) {
      stampa(schermo, static_cast<unsigned char>(cifre[i]), riga, colonna + k, attributo);
      ++k;
    }
  }
}

}  // namespace pelvaro
