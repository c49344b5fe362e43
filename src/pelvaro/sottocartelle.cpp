#include "pelvaro/sottocartelle.h"

#include <sys/stat.h>

#include <array>

#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {

void nota_sottocartelle(Esecuzione& es) {
  const std::string& cartella = es.cartelle.cartella1;
  const std::optional<std::vector<std::string>> nomi = es.file_system.list(cartella);
  if (!nomi) return;
  std::int64_t sotto = 0;
  for (const std::string& nome : *nomi) {
    struct stat st {};
    const std::string percorso = !cartella.empty() && cartella.back() == '/' ? cartella + nome : cartella + "/" + nome;
    if (es.file_system.stat(percorso, st) == 0 && S_ISDIR(st.st_mode)) ++sotto;
  }
  if (sotto == 0) return;
  const std::array<std::int64_t, 1> valori{sotto};
  const int riga = std::min(es.schermo.cursor_row() + 2, kRows - 1);
  locprnum(es.schermo, 3, riga, "Non confrontate: \x7F sottodirectory. Con --albero si confrontano anche quelle.\n",
           kCiano, valori);
}

}  // namespace pelvaro
