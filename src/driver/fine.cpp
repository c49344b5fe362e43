/*
 * Ends a run, either with the final report or with the message for a comparison that failed. Both
 * ways close the inputs and settle the code file: a good one gets its last block and end byte, a
 * bad one is discarded. The exit status travels back in the Esito.
 */
#include "driver/fine.h"

#include <array>

#include "code/elenco.h"
#include "code/salvafile.h"
#include "driver/messaggi.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

void mostra_codice_cartella(Esecuzione& es) {
  const std::array<std::int64_t, 1> quanti{static_cast<std::int64_t>(es.cartelle.nomi_presi.size())};
  locprnum(es.schermo, 3, 11, "Codici salvati nella directory corrente: \x7F file.\n", kCiano, quanti);
  for (const std::string& c : es.cartelle.collisioni) {
    es.schermo.console_write("\n   Codice di " + c + ".");
  }
}

}  // namespace

// The name depends on the mode: the current pair's in directory mode, the third argument in save
// mode. Print mode has no code file, so nothing happens.
void scarta_codice(Esecuzione& es) {
  if (es.stato.cartella) {
    es.file3.discard(es.cartelle.nome_corrente);
  } else if (es.salva) {
    es.file3.discard(es.argomenti[2]);
  }
}

Esito errore_confronto(Esecuzione& es, const ErroreConfronto& errore) {
  const bool primo = errore.file == QualeFile::primo;
  const std::string& nome = primo ? es.percorso1 : es.percorso2;
  const std::string quale = primo ? "primo" : "secondo";
  es.primo.close();
  es.secondo.close();
  scarta_codice(es);
  if (errore.errore.causa == Causa::cambiato) {
    messaggio_a(es, 9, "Il " + quale + " file '" + nome + "' \x8A cambiato durante il confronto.\n",
                "Il confronto non vale e il codice non \x8A stato salvato.\n", kCiano);
  } else {
    messaggio_a(es, 9, "Errore nella lettura del " + quale + " file '" + nome + "'.\n",
                con_motivo(errore.errore), kCiano);
  }
  return Esito::fine(1);
}

Esito fine_esecuzione(Esecuzione& es) {
  StatoEsecuzione& st = es.stato;
  ScreenModel& s = es.schermo;
  // In directory mode chiudicoppia has already written and closed each finished pair's file, so
  // only a single pair's code is completed here.
  const bool file_codice = es.file3.is_open() && !st.cartella;
  if (file_codice) {
    salvafile(es.codice, es.file3);
    scrivi_fine(es.file3);
  }
  es.primo.close();
  es.secondo.close();
  // The result is kept until the report is out: it decides below whether the code counts as saved,
  // and then the exit status.
  const Errore errore_codice = file_codice ? es.file3.close() : Errore{};

  spazi(s, 7, 3, 52, kCiano);

  // chiudicoppia adds each pair's count to the total and zeroes numdiff, so in directory mode only
  // the total holds the whole figure.
  const std::int64_t differenze = st.cartella ? es.cartelle.totale_diff : st.numdiff;
  if (st.fermo || differenze != 0) {
    const std::array<std::int64_t, 1> valori{differenze};
    locprnum(s, 3, 9, "I file sono diversi! Differenze:\x7F\n", kRosso, valori);
    if (st.cartella) {
      mostra_codice_cartella(es);
    } else if (es.salva) {
      if (!errore_codice) {
        locpr(s, 3, 11, "Codice salvato nel file:\n", kCiano);
        locpr(s, 28, 11, " \n", kGrigio);
        s.console_write(es.argomenti[2] + "\n");
      }
    } else {
      locpr(s, 3, 11, "Codice di correzione:\n", kCiano);
      cursore(s, 12, 4);
      s.console_write(elenco(es.codice));
    }
  } else {
    locpr(s, 3, 9, "File uguali!\n", kCiano);
    if (st.cartella) mostra_codice_cartella(es);
  }

  // Row 11 is free for this message, because the line naming the saved file was held back above.
  if (errore_codice) {
    scarta_codice(es);
    messaggio_codice(es, 11, "scrivere", es.argomenti[2], errore_codice);
    return Esito::fine(1);
  }
  s.console_write("\n");
  return Esito::fine(0);
}

}  // namespace pelvaro
