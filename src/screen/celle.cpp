/*
 * Lets callers name a place as a Cella or Tratto by unpacking it into the number-based overloads
 * of the same name; it keeps no state.
 */
#include "screen/celle.h"

#include "screen/text_screen.h"

namespace pelvaro {

void cursore(ScreenModel& schermo, Cella dove) { cursore(schermo, dove.riga, dove.colonna); }

// The overload behind takes the column first, so the fields swap: Cella{6, 25} goes on as 25, 6.
void locpr(ScreenModel& schermo, Cella dove, std::string_view testo, int attributo) {
  locpr(schermo, dove.colonna, dove.riga, testo, attributo);
}

void locprnum(ScreenModel& schermo, Cella dove, std::string_view modello, int attributo,
              std::span<const std::int64_t> valori) {
  locprnum(schermo, dove.colonna, dove.riga, modello, attributo, valori);
}

int locpr_nome(ScreenModel& schermo, Cella dove, std::string_view prima, std::string_view nome,
               std::string_view dopo, int attributo) {
  return locpr_nome(schermo, dove.colonna, dove.riga, prima, nome, dopo, attributo);
}

// Here the row stays first: Tratto{3, 2, 54} goes on as 3, 2, 54.
void ripeti(ScreenModel& schermo, Tratto dove, std::string_view cella, int attributo) {
  ripeti(schermo, dove.riga, dove.da, dove.a, cella, attributo);
}

void spazi(ScreenModel& schermo, Tratto dove, int attributo) { spazi(schermo, dove.riga, dove.da, dove.a, attributo); }

}  // namespace pelvaro
