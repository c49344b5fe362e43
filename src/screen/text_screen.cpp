#include "screen/text_screen.h"

#include "platform/name_glyphs.h"

namespace pelvaro {
namespace {

// x in decimal, most significant digit first; the count of bytes written.
int decimale(std::int64_t x, char* out) {
  // Unsigned, so that the most negative value has its digits too.
  std::uint64_t resto = x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
  char rovescio[20];
  int n = 0;
  do {
    rovescio[n++] = static_cast<char>('0' + resto % 10);
    resto /= 10;
  } while (resto != 0);
  int k = 0;
  if (x < 0) out[k++] = '-';
  while (n > 0) out[k++] = rovescio[--n];
  return k;
}

}  // namespace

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

// What stampa leaves of each cell but the last is the cell itself: the
// cursor it moved on is moved again by the next, so it is moved once, to
// the last. Every pair of a directory blanks and redraws a few hundred cells.
void locpr(ScreenModel& schermo, int colonna, int riga, std::string_view testo, int attributo) {
  const int n = lunghezza(testo);
  for (int i = 0; i < n; ++i)
    schermo.put(riga, colonna + i, static_cast<unsigned char>(testo[i]), static_cast<std::uint8_t>(attributo));
  if (n > 0) cursore(schermo, riga, colonna + n - 1);
}

int locpr_nome(ScreenModel& schermo, int colonna, int riga, std::string_view prima, std::string_view nome,
               std::string_view dopo, int attributo) {
  locpr(schermo, colonna, riga, prima, attributo);
  int c = colonna + lunghezza(prima);
  for (const NameGlyph& g : name_glyphs(nome)) {
    cursore(schermo, riga, c);
    schermo.put(riga, c, g.glyph, static_cast<std::uint8_t>(attributo), g.code_point, true);
    ++c;
  }
  locpr(schermo, c, riga, dopo, attributo);
  return c + lunghezza(dopo);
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
    const int n_cifre = decimale(x, cifre);
    for (int i = 0; i < n_cifre; ++i) {
      stampa(schermo, static_cast<unsigned char>(cifre[i]), riga, colonna + k, attributo);
      ++k;
    }
  }
}

void ripeti(ScreenModel& schermo, int riga, int da, int a, std::string_view cella, int attributo) {
  // locpr at each column, the text's length found once; a cell of one
  // glyph, as every caller's is, as one run of cells.
  const int n = lunghezza(cella);
  if (n == 0 || a < da) return;
  if (n == 1) {
    schermo.fill(riga, da, a, static_cast<unsigned char>(cella[0]), static_cast<std::uint8_t>(attributo));
    cursore(schermo, riga, a);
    return;
  }
  for (int c = da; c <= a; ++c)
    for (int i = 0; i < n; ++i)
      schermo.put(riga, c + i, static_cast<unsigned char>(cella[i]), static_cast<std::uint8_t>(attributo));
  cursore(schermo, riga, a + n - 1);
}

void spazi(ScreenModel& schermo, int riga, int da, int a, int attributo) {
  ripeti(schermo, riga, da, a, " \n", attributo);
}

}  // namespace pelvaro
