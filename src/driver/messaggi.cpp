/*
 * Composes the messages about files that could not be handled and draws them on the screen. The
 * text builders put the file's name in the first line and take the second from con_motivo;
 * messaggio_a draws for them, directly or through messaggio.
 */
#include "driver/messaggi.h"

#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {

std::string con_motivo(const Errore& errore) { return "Motivo: " + motivo_errore(errore) + ".\n"; }

void messaggio_a(Esecuzione& es, int riga, std::string_view riga1, std::string_view riga2, int attributo) {
  locpr(es.schermo, 3, riga, riga1, attributo);
  // With an empty second text, nothing is drawn on the row below.
  if (!riga2.empty()) locpr(es.schermo, 3, riga + 1, riga2, attributo);
  es.schermo.console_write("\n");
}

void messaggio(Esecuzione& es, std::string_view riga1, std::string_view riga2) {
  messaggio_a(es, 1, riga1, riga2, kCiano);
}

void messaggio_codice(Esecuzione& es, int riga, std::string_view azione, const std::string& nome,
                      const Errore& errore) {
  const std::string testo = "Impossibile " + std::string(azione) + " il file del codice '" + nome + "'.\n";
  messaggio_a(es, riga, testo, con_motivo(errore), kCiano);
}

void messaggio_apertura(Esecuzione& es, std::string_view quale, const std::string& nome, const Errore& errore) {
  const std::string testo = "Impossibile aprire " + std::string(quale) + " '" + nome + "'.\n";
  messaggio(es, testo, con_motivo(errore));
}

}  // namespace pelvaro
