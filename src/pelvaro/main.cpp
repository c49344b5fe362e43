// pelvaro: compares two files (or two directories of files) byte by byte
// and gives the correction code of their differences.

#include <cstdio>
#include <string>
#include <vector>

#include "pelvaro/albero.h"
#include "pelvaro/opzioni.h"
#include "pelvaro/pelvaro.h"
#include "platform/arguments.h"
#include "platform/file_system.h"
#include "platform/name_glyphs.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"
#include "platform/terminal_renderer.h"

namespace {

constexpr const char* kUso =
    "Uso: pelvaro [OPZIONI] PRIMO SECONDO [CODICE]\n"
    "\n"
    "Confronta due file della stessa grandezza byte per byte e, per ogni\n"
    "posizione in cui differiscono, d\xC3\xA0 la posizione e il byte del primo file:\n"
    "il codice di correzione.\n"
    "\n"
    "  PRIMO SECONDO CODICE   salva il codice nel file CODICE\n"
    "  PRIMO SECONDO          chiede se mostrare il codice a video\n"
    "  CARTELLA1 CARTELLA2    confronta ogni file di CARTELLA1 con quello dallo\n"
    "                         stesso nome in CARTELLA2; un file NOME.ccc per file\n"
    "                         nella directory corrente\n"
    "  --albero D1 D2 [CODICI] confronta due alberi di directory interi (vedi sotto)\n"
    "  @FILE                  prende gli argomenti dalle parole di FILE\n"
    "\n"
    "A ogni differenza: (c) continua, (q) continua senza fermarti, (e) esci.\n"
    "Esc durante il confronto lo termina. Se l'ingresso finisce mentre aspetta\n"
    "una risposta, o se un file cambia durante il confronto, il confronto non\n"
    "vale: nessun codice, stato 1.\n"
    "\n"
    "Le opzioni vanno prima dei nomi; -- le chiude.\n"
    "  -s, --senza-fermate    registra ogni differenza senza fermarsi e senza\n"
    "                         leggere alcun tasto (come (q) dall'inizio; con due\n"
    "                         soli nomi mostra il codice a video senza chiedere):\n"
    "                         per gli script\n"
    "  -e, --esito            stato d'uscita come gli altri programmi di\n"
    "                         confronto: 0 uguali, 1 diversi, 2 confronto non finito\n"
    "  -a, --albero           D1 e D2 sono alberi: li percorre interi (senza seguire\n"
    "                         i collegamenti simbolici, che confronta come testo),\n"
    "                         confronta ogni coppia di file con lo stesso percorso\n"
    "                         ed elenca, una riga per voce non uguale:\n"
    "                           diverso PERCORSO N, solo-primo PERCORSO,\n"
    "                           solo-secondo PERCORSO, grandezza PERCORSO A B,\n"
    "                           tipo PERCORSO, errore PERCORSO MOTIVO\n"
    "                         (nel PERCORSO spazi, \\ e byte di controllo come \\xHH);\n"
    "                         l'elenco va sullo standard output se non \xC3\xA8 un\n"
    "                         terminale, e con CODICI (una directory nuova) nel\n"
    "                         file CODICI/ELENCO, con il codice di ogni coppia\n"
    "                         diversa in CODICI/PERCORSO.ccc. Si ferma a ogni\n"
    "                         coppia diversa, come a ogni differenza; Esc termina\n"
    "                         il confronto. Con --esito: 0 alberi uguali,\n"
    "                         1 diversi, 2 voci non confrontate\n"
    "  -h, --help             mostra questo aiuto\n"
    "      --version          mostra la versione\n"
    "\n"
    "Stato d'uscita: 0 quando il confronto arriva al risultato (anche dopo Esc o\n"
    "(e)), 1 altrimenti; con --esito 0, 1 o 2 come sopra.\n"
    "\n"
    "Esempio, in uno script:\n"
    "  pelvaro --senza-fermate --esito nuovo.bin vecchio.bin codice.txt\n"
    "  case $? in\n"
    "    0) echo uguali ;;\n"
    "    1) pelvaro-applica codice.txt vecchio.bin ;;\n"
    "    *) echo 'confronto non riuscito' >&2; exit 1 ;;\n"
    "  esac\n";

// Tree mode: off a terminal, standard output takes the list, and only it.
int albero(const pelvaro::RigaComando& riga) {
  const bool lista_fuori = !pelvaro::standard_output_is_terminal();
  auto console = pelvaro::TerminalConsole::open();
  if (lista_fuori) console->keep_stdout_for_data();
  pelvaro::RealFileSystem file_system;
  pelvaro::UscitaElenco uscita;
  if (lista_fuori) {
    uscita = [](std::string_view riga_elenco) {
      return std::fwrite(riga_elenco.data(), 1, riga_elenco.size(), stdout) == riga_elenco.size();
    };
  }
  int stato = pelvaro::esegui_albero(riga.nomi, *console, riga.opzioni, file_system, uscita);
  if (lista_fuori && std::fflush(stdout) != 0) stato = riga.opzioni.esito ? 2 : 1;
  if (!console->finish()) return riga.opzioni.esito ? 2 : 1;
  // The final screen, which says why a run ended early, goes where a
  // script keeps its messages.
  if (lista_fuori) std::fputs(pelvaro::plain_text(console->screen()).c_str(), stderr);
  return stato;
}

}  // namespace

int main(int argc, char** argv) {
  pelvaro::open_standard_streams();
  const pelvaro::ExpandedArguments espansi = pelvaro::expand_arguments(argc, argv);
  if (espansi.error) {
    // The options read before it still say which status means an early end.
    const bool esito = pelvaro::leggi_opzioni(espansi.words).opzioni.esito;
    auto console = pelvaro::TerminalConsole::open();
    pelvaro::risposta_illeggibile(*espansi.error, *console);
    console->finish();
    return esito ? 2 : 1;
  }
  const pelvaro::RigaComando riga = pelvaro::leggi_opzioni(espansi.words);
  switch (riga.richiesta) {
    case pelvaro::Richiesta::aiuto:
      std::fputs(kUso, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case pelvaro::Richiesta::versione:
      std::printf("pelvaro %s\n", PELVARO_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case pelvaro::Richiesta::sconosciuta:
      std::fprintf(stderr, "pelvaro: opzione sconosciuta '%s'\nProva 'pelvaro --help'.\n",
                   pelvaro::visible_name(riga.sconosciuta).c_str());
      return 1;
    case pelvaro::Richiesta::confronto:
      break;
  }
  if (riga.opzioni.albero) return albero(riga);
  auto console = pelvaro::TerminalConsole::open();
  pelvaro::RealFileSystem file_system;
  const int stato = pelvaro::esegui(riga.nomi, *console, riga.opzioni, file_system);
  // A final screen lost on a full disk is no result to report as success.
  if (!console->finish()) return riga.opzioni.esito ? 2 : 1;
  return stato;
}
