#include "driver/messaggi.h"

#include "screen/text_screen.h"

namespace pelvaro {

std::string con_motivo(int errore) { return "Motivo: " + motivo_errore(errore) + ".\n"; }

void messaggio_a(Run& run, int riga, std::string_view riga1, std::string_view riga2, int attributo) {
  locpr(run.schermo, 3, riga, riga1, attributo);
  if (!riga2.empty()) locpr(run.schermo, 3, riga + 1, riga2, attributo);
  run.schermo.console_write("\n");
}

void messaggio(Run& run, std::string_view riga1, std::string_view riga2) {
  messaggio_a(run, 1, riga1, riga2, kAttrMessaggio);
}

void messaggio_codice(Run& run, int riga, std::string_view azione, const std::string& nome, int errore) {
  const std::string testo = "Impossibile " + std::string(azione) + " il file del codice '" + nome + "'.\n";
  messaggio_a(run, riga, testo, con_motivo(errore), kAttrMessaggio);
}

void messaggio_apertura(Run& run, std::string_view quale, const std::string& nome, int errore) {
  const std::string testo = "Impossibile aprire " + std::string(quale) + " '" + nome + "'.\n";
  messaggio(run, testo, con_motivo(errore));
}

}  // namespace pelvaro
