/*
 * Takes one run from start-up to exit status, with a single Esecuzione shared by the steps. An
 * Esito that does not continue ends the run at once with its own status; in directory mode the
 * loop repeats per pair.
 */
#include "driver/pelvaro.h"

#include "driver/avvio.h"
#include "driver/cartella.h"
#include "driver/fine.h"
#include "driver/progresso.h"

namespace pelvaro {

int esegui(const std::vector<std::string>& argomenti, Console& console, Motore motore) {
  Esecuzione es(console, argomenti);
  if (const Esito e = avvio(es); !e.continua()) return e.stato();
  disegnaschermo(es);
  imposta_passo(es);
  Confronto confronto(es);
  for (;;) {
    if (es.stato.cartella) {
      if (const Esito e = crea_codice_coppia(es); !e.continua()) return e.stato();
    }
    confronto.inizia();
    // A value here is a fault: chiudicoppia and fine_esecuzione are then skipped.
    if (const auto errore = motore(confronto)) return errore_confronto(es, *errore).stato();
    if (!es.stato.cartella) break;
    if (const Esito e = chiudicoppia(es); !e.continua()) return e.stato();
    if (!altra_coppia(es)) break;
    if (const Esito e = prossimacoppia(es); !e.continua()) return e.stato();
  }
  return fine_esecuzione(es).stato();
}

}  // namespace pelvaro
