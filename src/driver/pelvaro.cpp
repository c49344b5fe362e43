#include "driver/pelvaro.h"

#include "driver/avvio.h"
#include "driver/cartella.h"
#include "driver/confronto.h"
#include "driver/fine.h"
#include "driver/progresso.h"

namespace pelvaro {

int esegui(const std::vector<std::string>& argomenti, Console& console, Motore motore) {
  Run run(console, argomenti);
  if (auto fine = avvio(run)) return *fine;
  disegnaschermo(run);
  impostapasso(run);
  for (;;) {
    if (run.stato.cartella && !apricodicecoppia(run)) return 1;
    iniziaconfronto(run);
    motore(run);
    if (run.errore.file != 0) return erroreconfronto(run);
    if (!run.stato.cartella) break;
    if (!chiudicoppia(run)) return 1;
    const Prossima prossima = prossimacoppia(run);
    if (prossima == Prossima::Finito) break;
    if (prossima == Prossima::Errore) return 1;
  }
  return finerun(run);
}

}  // namespace pelvaro
