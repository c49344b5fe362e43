#include "applica/messaggi.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/esito.h"
#include "platform/files.h"
#include "platform/lingua.h"
#include "platform/name_glyphs.h"

namespace pelvaro {
namespace {

constexpr std::string_view kUso = da_tradurre(
    "Uso: pelvaro-applica CODICE BERSAGLIO\n"
    "     pelvaro-applica --annulla ANNULLA CODICE BERSAGLIO\n"
    "     pelvaro-applica --verifica CODICE BERSAGLIO\n"
    "     pelvaro-applica --elenca CODICE\n"
    "     pelvaro-applica --albero [--annulla INDIETRO | --verifica] CODICI ALBERO\n"
    "\n"
    "Applica a BERSAGLIO il codice di correzione che pelvaro ha salvato in CODICE:\n"
    "a ogni posizione del codice scrive il byte del primo file. Dopo\n"
    "'pelvaro PRIMO SECONDO CODICE' e 'pelvaro-applica CODICE SECONDO', SECONDO\n"
    "\xC3\xA8 uguale a PRIMO. Legge anche i file NOME.ccc del confronto tra cartelle.\n"
    "CODICE \xC3\xA8 controllato per intero prima della prima scrittura: se contiene un\n"
    "errore, BERSAGLIO resta com'\xC3\xA8. Un codice gi\xC3\xA0 applicato non \xC3\xA8 riscritto.\n"
    "\n"
    "      --annulla ANNULLA  prima di cambiare BERSAGLIO, salva in ANNULLA (un file\n"
    "                         nuovo) i suoi byte alle posizioni del codice: con\n"
    "                         'pelvaro-applica ANNULLA BERSAGLIO' si torna indietro.\n"
    "                         Se l'applicazione si interrompe, ripetere lo stesso\n"
    "                         comando la completa\n"
    "      --verifica         non scrive niente: conta i record che BERSAGLIO ha gi\xC3\xA0\n"
    "                         e quelli che gli mancano\n"
    "      --subito           se un altro processo tiene bloccato BERSAGLIO, esce\n"
    "                         subito invece di aspettare che lo liberi\n"
    "      --dispositivo      BERSAGLIO pu\xC3\xB2 essere un dispositivo a blocchi\n"
    "                         (/dev/sdb, /dev/loop0): il codice vi \xC3\xA8 scritto sul\n"
    "                         posto, come in un file; senza, un dispositivo \xC3\xA8\n"
    "                         rifiutato (--verifica, che legge soltanto, non la\n"
    "                         chiede)\n"
    "      --elenca CODICE    elenca le correzioni, una per riga: posizione e valore\n"
    "      --albero           CODICI viene da 'pelvaro --albero D1 D2 CODICI':\n"
    "                         applica ogni codice del suo ELENCO al file dallo\n"
    "                         stesso percorso sotto ALBERO e, se l'elenco lo dice,\n"
    "                         crea, toglie, allunga o accorcia e cambia i permessi\n"
    "                         delle voci (ALBERO diventa D1), dopo aver controllato\n"
    "                         tutto (una voce che manca o non corrisponde: niente \xC3\xA8\n"
    "                         cambiato), senza seguire collegamenti simbolici;\n"
    "                         con --annulla INDIETRO (una directory nuova) vi\n"
    "                         salva i codici di annullamento e il loro ELENCO,\n"
    "                         ognuno prima di cambiare il suo file: 'pelvaro-applica\n"
    "                         --albero INDIETRO ALBERO' torna indietro, lo stesso\n"
    "                         comando ripetuto dopo un'interruzione la completa\n"
    "  -h, --help             mostra questo aiuto\n"
    "      --version          mostra la versione\n"
    "\n"
    "Stato d'uscita: 0 quando il codice \xC3\xA8 stato applicato o elencato, 1 altrimenti;\n"
    "con --verifica 0 se BERSAGLIO ha tutti i record, 1 se no, 2 per un errore.\n");

}  // namespace

int mostra_uso() {
  std::fputs(tr(kUso).c_str(), stdout);
  return std::fflush(stdout) == 0 ? stato_uscita::kFatto : stato_uscita::kPresto;
}

int mostra_versione() {
  std::printf("%s %s\n", kNome, PELVARO_VERSION);
  return std::fflush(stdout) == 0 ? stato_uscita::kFatto : stato_uscita::kPresto;
}

std::string motivo(const Errore& errore) {
  if (errore.causa == Causa::cambiato) return tr("il file \x8A cambiato dopo il controllo");
  if (errore.causa == Causa::accorciato) return tr("il file si \x8A accorciato durante la scrittura");
  return motivo_errore(errore);
}

// Name and text are converted separately: a UTF-8 name read as CP437 would have the two bytes of
// one accented letter turned into two unrelated characters.
void segnala(const std::string& nome, const std::string& testo) {
  std::fprintf(stderr, "%s: %s: %s\n", kNome, name_with_control_glyphs(nome).c_str(),
               cp437_text_utf8(testo).c_str());
}

void segnala_uso(const std::string& testo) {
  std::fprintf(stderr, "%s: %s\n%s\n", kNome, name_with_control_glyphs(testo).c_str(),
               tr("Prova 'pelvaro-applica --help'.").c_str());
}

void segnala_guasto(const std::string& nome, const Guasto& guasto) {
  segnala(nome, tr("byte ") + std::to_string(guasto.offset) + ": " + descrizione(guasto, tr));
}

}  // namespace pelvaro
