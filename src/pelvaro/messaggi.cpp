#include "pelvaro/messaggi.h"

#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {

std::string con_motivo(const Errore& errore) { return "Motivo: " + motivo_errore(errore) + ".\n"; }

void messaggio_a(Esecuzione& es, int riga, std::string_view riga1, std::string_view riga2, int attributo) {
  locpr(es.schermo, 3, riga, riga1, attributo);
  if (!riga2.empty()) locpr(es.schermo, 3, riga + 1, riga2, attributo);
  es.schermo.console_write("\n");
}

void messaggio_nome_a(Esecuzione& es, int riga, std::string_view prima, const std::string& nome,
                      std::string_view dopo, std::string_view riga2, int attributo) {
  locpr_nome(es.schermo, 3, riga, prima, nome, dopo, attributo);
  if (!riga2.empty()) locpr(es.schermo, 3, riga + 1, riga2, attributo);
  es.schermo.console_write("\n");
}

void messaggio(Esecuzione& es, std::string_view riga1, std::string_view riga2) {
  messaggio_a(es, 1, riga1, riga2, kCiano);
}

void messaggio_codice(Esecuzione& es, int riga, std::string_view azione, const std::string& nome,
                      const Errore& errore) {
  const std::string prima = "Impossibile " + std::string(azione) + " il file del codice '";
  messaggio_nome_a(es, riga, prima, nome, "'.\n", con_motivo(errore), kCiano);
}

void messaggio_apertura(Esecuzione& es, std::string_view quale, const std::string& nome, const Errore& errore) {
  const std::string prima = "Impossibile aprire " + std::string(quale) + " '";
  messaggio_nome_a(es, 1, prima, nome, "'.\n", con_motivo(errore), kCiano);
}

}  // namespace pelvaro
