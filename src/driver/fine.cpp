#include "driver/fine.h"

#include <array>

#include "code/elenco.h"
#include "code/scrivi_codice.h"
#include "driver/messaggi.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr int kAttrEsito = 3;
constexpr int kAttrDiverse = 4;
constexpr int kAttrNome = 7;

void mostra_codice_cartella(Run& run) {
  const std::array<std::int64_t, 1> quanti{static_cast<std::int64_t>(run.nomi_codice.size())};
  locprnum(run.schermo, 3, 11, "Codici salvati nella directory corrente: \x7F file.\n", kAttrEsito, quanti);
  for (const std::string& c : run.collisioni) {
    run.schermo.console_write("\n   Codice di " + c + ".");
  }
}

}  // namespace

int erroreconfronto(Run& run) {
  const std::string& nome = run.errore.file == 1 ? run.percorso1 : run.percorso2;
  const std::string quale = run.errore.file == 1 ? "primo" : "secondo";
  run.primo.close();
  run.secondo.close();
  if (run.file3.is_open()) run.file3.discard(run.stato.cartella ? run.nome_codice : run.argomenti[2]);
  if (run.errore.codice == kErrCambiato) {
    messaggio_a(run, 9, "Il " + quale + " file '" + nome + "' \x8A cambiato durante il confronto.\n",
                "Il confronto non vale e il codice non \x8A stato salvato.\n", kAttrEsito);
  } else {
    messaggio_a(run, 9, "Errore nella lettura del " + quale + " file '" + nome + "'.\n",
                con_motivo(run.errore.codice), kAttrEsito);
  }
  return 1;
}

int finerun(Run& run) {
  StatoRun& st = run.stato;
  ScreenModel& s = run.schermo;
  const bool file_codice = run.file3.is_open() && !st.cartella;
  if (file_codice) {
    salvafile(run.codice, run.file3);
    scrivifine(run.file3);
  }
  run.primo.close();
  run.secondo.close();
  const int errore_codice = file_codice ? run.file3.close() : 0;

  for (int c = 3; c <= 52; ++c) locpr(s, c, 7, " \n", kAttrEsito);

  const std::int64_t differenze = st.cartella ? run.totale_diff : st.numdiff;
  if (st.fermo || differenze != 0) {
    const std::array<std::int64_t, 1> valori{differenze};
    locprnum(s, 3, 9, "I file sono diversi! Differenze:\x7F\n", kAttrDiverse, valori);
    if (st.cartella) {
      mostra_codice_cartella(run);
    } else if (run.salva) {
      if (errore_codice == 0) {
        locpr(s, 3, 11, "Codice salvato nel file:\n", kAttrEsito);
        locpr(s, 28, 11, " \n", kAttrNome);
        s.console_write(run.argomenti[2] + "\n");
      }
    } else {
      locpr(s, 3, 11, "Codice di correzione:\n", kAttrEsito);
      cursore(s, 12, 4);
      s.console_write(elenco(run.codice));
    }
  } else {
    locpr(s, 3, 9, "File uguali!\n", kAttrEsito);
    if (st.cartella) mostra_codice_cartella(run);
  }

  if (errore_codice != 0) {
    messaggio_codice(run, 11, "scrivere", run.argomenti[2], errore_codice);
    return 1;
  }
  s.console_write("\n");
  return 0;
}

}  // namespace pelvaro
