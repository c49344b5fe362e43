#include "pelvaro/sottocartelle.h"

#include <array>

#include "platform/lingua.h"
#include "screen/celle.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {

void nota_sottocartelle(Esecuzione& es) {
  // Counted by the search of the first directory, which looked at each entry.
  const std::int64_t sotto = es.cartelle.sottocartelle;
  if (sotto == 0) return;
  const std::array<std::int64_t, 1> valori{sotto};
  const int riga = std::min(es.schermo.cursor_row() + 2, kRows - 1);
  locprnum(es.schermo, Cella{riga, cella::kColonnaTesti}, tr("Non confrontate: \x7F sottodirectory. Con --albero si confrontano anche quelle.\n"),
           kCiano, valori);
}

}  // namespace pelvaro
