/*
 * Shows the messages that end a run in two places: as coloured cells on the screen, and as UTF-8
 * lines handed to the console for an early end. The program's own texts are in code page 437 and
 * stop at their line feed. The routines that build a sentence pass it to messaggio_a or
 * messaggio_nome_a, which draw first, then send the line feed, then the early-end lines.
 */
#include "pelvaro/messaggi.h"

#include "platform/cp437.h"
#include "platform/lingua.h"
#include "platform/name_glyphs.h"
#include "screen/celle.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

// A text of the program up to its line feed, as standard error takes it.
std::string testo_utf8(std::string_view testo) { return cp437_text_utf8(testo.substr(0, lunghezza(testo))); }

}  // namespace

std::string con_motivo(const Errore& errore) { return std::string(tr("Motivo: ")) + motivo_errore(errore) + ".\n"; }

// An empty line is dropped, so a message without a second row adds no blank line.
void riga_di_fine(Esecuzione& es, std::string_view riga) {
  if (!riga.empty()) es.console.early_end_line(testo_utf8(riga));
}

// Only the text around the name is converted from code page 437; the name itself goes through
// visible_name.
void riga_di_fine_nome(Esecuzione& es, std::string_view prima, const std::string& nome, std::string_view dopo) {
  es.console.early_end_line(testo_utf8(prima) + visible_name(nome) + testo_utf8(dopo));
}

void messaggio_a(Esecuzione& es, Cella dove, std::string_view riga1, std::string_view riga2, int attributo) {
  locpr(es.schermo, dove, riga1, attributo);
  if (!riga2.empty()) locpr(es.schermo, Cella{dove.riga + 1, dove.colonna}, riga2, attributo);
  es.schermo.console_write("\n");
  riga_di_fine(es, riga1);
  riga_di_fine(es, riga2);
}

void messaggio_nome_a(Esecuzione& es, Cella dove, std::string_view prima, const std::string& nome,
                      std::string_view dopo, std::string_view riga2, int attributo) {
  locpr_nome(es.schermo, dove, prima, nome, dopo, attributo);
  if (!riga2.empty()) locpr(es.schermo, Cella{dove.riga + 1, dove.colonna}, riga2, attributo);
  es.schermo.console_write("\n");
  riga_di_fine_nome(es, prima, nome, dopo);
  riga_di_fine(es, riga2);
}

void messaggio(Esecuzione& es, std::string_view riga1, std::string_view riga2) {
  messaggio_a(es, cella::kMessaggio, riga1, riga2, kCiano);
}

void messaggio_codice(Esecuzione& es, Cella dove, std::string_view azione, const std::string& nome,
                      const Errore& errore) {
  // The action is translated here, so callers pass the Italian word. The quote opened at the end
  // is closed by the "'.\n" passed below.
  const std::string prima = std::string(tr("Impossibile ")) + std::string(tr(azione)) + std::string(tr(" il file del codice '"));
  messaggio_nome_a(es, dove, prima, nome, "'.\n", con_motivo(errore), kCiano);
}

void messaggio_apertura(Esecuzione& es, std::string_view quale, const std::string& nome, const Errore& errore) {
  const std::string prima = std::string(tr("Impossibile aprire ")) + std::string(tr(quale)) + " '";
  messaggio_nome_a(es, cella::kMessaggio, prima, nome, "'.\n", con_motivo(errore), kCiano);
}

}  // namespace pelvaro
