// pelvaro: compares two files (or two directories of files) byte by byte
// and gives the correction code of their differences.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pelvaro/albero.h"
#include "pelvaro/opzioni.h"
#include "pelvaro/pelvaro.h"
#include "platform/arguments.h"
#include "platform/esito.h"
#include "platform/file_size_signal.h"
#include "platform/file_system.h"
#include "platform/lingua.h"
#include "platform/name_glyphs.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"
#include "platform/plain_report.h"
#include "platform/terminal_renderer.h"

namespace {

// Accented letters are spelled as UTF-8 bytes because the help goes straight to stdout with fputs
// and does not pass through the screen. A hex escape takes in every hex digit after it, so the
// character following one must not be a digit or a letter from a to f; here it is a space each
// time. da_tradurre only marks the text: the language is chosen when tr(kUso) runs.
constexpr std::string_view kUso = pelvaro::da_tradurre(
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
    "PRIMO o SECONDO pu\xC3\xB2 essere un dispositivo a blocchi (/dev/sdb, /dev/loop0),\n"
    "letto come un file della sua grandezza. Uno dei due pu\xC3\xB2 essere un flusso:\n"
    "- (lo standard input) o una pipe (<(comando), una FIFO). Il flusso \xC3\xA8 letto\n"
    "tutto in un file temporaneo senza nome (in $TMPDIR o /tmp) e confrontato\n"
    "per la parte comune; il risultato dice quale dei due \xC3\xA8 pi\xC3\xB9 lungo. Con -\n"
    "i tasti vengono dal terminale; senza terminale serve --senza-fermate o -q:\n"
    "  produttore | pelvaro --senza-fermate - file.bin codice.ccc\n"
    "\n"
    "A ogni differenza: (c) continua, (q) continua senza fermarti, (e) esci.\n"
    "Esc durante il confronto lo termina. Se l'ingresso finisce mentre aspetta\n"
    "una risposta, o se un file cambia durante il confronto, il confronto non\n"
    "vale: nessun codice, stato 1.\n"
    "\n"
    "Le opzioni vanno prima, dopo o tra i nomi; -- le chiude. Un'opzione lunga\n"
    "si pu\xC3\xB2 abbreviare finch\xC3\xA9 resta una sola. Con un'opzione, pi\xC3\xB9 di tre nomi\n"
    "sono un errore.\n"
    "  -s, --senza-fermate    registra ogni differenza senza fermarsi e senza\n"
    "                         leggere alcun tasto (come (q) dall'inizio; con due\n"
    "                         soli nomi mostra il codice a video senza chiedere):\n"
    "                         per gli script\n"
    "  -e, --esito            stato d'uscita come gli altri programmi di\n"
    "                         confronto: 0 uguali, 1 diversi (anche di grandezze\n"
    "                         diverse, in ogni modo), 2 confronto non finito\n"
    "  -q, --silenzioso       niente sullo standard output, solo lo stato d'uscita\n"
    "                         di --esito (e senza fermate); i messaggi di errore\n"
    "                         restano sullo standard error\n"
    "      --progresso        il progresso in una riga sullo standard error invece\n"
    "                         dello schermo; il risultato in righe di testo\n"
    "  -a, --albero           D1 e D2 sono alberi: li percorre interi (senza seguire\n"
    "                         i collegamenti simbolici, che confronta come testo),\n"
    "                         confronta ogni coppia di file con lo stesso percorso\n"
    "                         ed elenca, una riga per voce non uguale:\n"
    "                           diverso PERCORSO N, collegamento PERCORSO,\n"
    "                           solo-primo PERCORSO T, solo-secondo PERCORSO T,\n"
    "                           grandezza PERCORSO A B, tipo PERCORSO T1 T2,\n"
    "                           errore PERCORSO MOTIVO\n"
    "                         (T: file, directory, collegamento o altro; nel\n"
    "                         PERCORSO spazi, \\ e byte di controllo come \\xHH);\n"
    "                         l'elenco va sullo standard output se non \xC3\xA8 un\n"
    "                         terminale, e con CODICI (una directory nuova,\n"
    "                         riservata durante il confronto) nel file\n"
    "                         CODICI/ELENCO, con il codice di ogni coppia diversa\n"
    "                         in CODICI/PERCORSO.ccc. Si ferma a ogni coppia\n"
    "                         diversa, come a ogni differenza; Esc termina il\n"
    "                         confronto. Se finisce prima, lo stesso comando\n"
    "                         ricomincia da capo. Con --esito: 0 alberi uguali,\n"
    "                         1 diversi, 2 voci non confrontate\n"
    "  -h, --help             mostra questo aiuto\n"
    "      --version          mostra la versione\n"
    "\n"
    "Quando lo standard output non \xC3\xA8 un terminale, il risultato vi arriva in\n"
    "righe di testo, e ogni messaggio di errore anche sullo standard error.\n"
    "\n"
    "Stato d'uscita: 0 quando il confronto arriva al risultato (anche dopo Esc o\n"
    "(e)), 1 altrimenti; con --esito o -q 0, 1 o 2 come sopra.\n"
    "\n"
    "Esempio, in uno script:\n"
    "  pelvaro --senza-fermate --esito nuovo.bin vecchio.bin codice.txt\n"
    "  case $? in\n"
    "    0) echo uguali ;;\n"
    "    1) pelvaro-applica codice.txt vecchio.bin ;;\n"
    "    *) echo 'confronto non riuscito' >&2; exit 1 ;;\n"
    "  esac\n");

// The rows of the progress screen that the progress line shows: the
// percentage, the differences so far and the time left.
constexpr int kPrimaRigaProgresso = 6;
constexpr int kUltimaRigaProgresso = 7;

// Turns the options into what the console must know before it opens. The names matter only for
// finding "-" in the first or second place; a "-" given as the code file does not move the keys.
// Tree mode and the response file failure leave the names out, and the size tests keep an empty or
// one-name list from being read past its end.
pelvaro::ConsoleSetup impostazione(const pelvaro::Opzioni& opzioni, const std::vector<std::string>& nomi = {}) {
  pelvaro::ConsoleSetup setup;
  // Standard input given as one of the two files: the keys come from the terminal.
  setup.keys_from_tty = !opzioni.albero && ((!nomi.empty() && nomi[0] == "-") || (nomi.size() > 1 && nomi[1] == "-"));
  setup.program = "pelvaro";
  setup.quiet = opzioni.silenzioso;
  setup.progress_line = opzioni.progresso;
  setup.progress_first_row = kPrimaRigaProgresso;
  setup.progress_last_row = kUltimaRigaProgresso;
  return setup;
}

// Tree mode: off a terminal, standard output takes the list, and only it.
int albero(const pelvaro::RigaComando& riga) {
  // Asked once and kept, because the console's setting, the list's output, the flush and the final
  // report must all follow the same answer.
  const bool lista_fuori = !pelvaro::standard_output_is_terminal();
  auto console = pelvaro::TerminalConsole::open(impostazione(riga.opzioni));
  // Set before the run starts, so that nothing meant for the screen gets in among the list's
  // lines.
  if (lista_fuori) console->keep_stdout_for_data();
  pelvaro::RealFileSystem file_system;
  pelvaro::UscitaElenco uscita;
  if (lista_fuori) {
    // A line counts as delivered only when every byte was taken: 12 bytes written of 40 give
    // false. On a terminal uscita stays as default-constructed, and esegui_albero gets no function
    // to call.
    uscita = [](std::string_view riga_elenco) {
      return std::fwrite(riga_elenco.data(), 1, riga_elenco.size(), stdout) == riga_elenco.size();
    };
  }
  // Not const: a list that fails to reach its destination still changes the status below.
  int stato = pelvaro::esegui_albero(riga.nomi, *console, riga.opzioni, file_system, uscita);
  // fwrite may leave the last lines in stdio's buffer, so a full disk can show up only at this
  // flush. The failure then replaces the status of a run that had otherwise gone well.
  if (lista_fuori && std::fflush(stdout) != 0) stato = pelvaro::stato_uscita::guaio(riga.opzioni.esito);
  // Finished before the report is printed, and a failure here returns without one. The console
  // object must outlive this call, since its screen is still read below.
  if (!console->finish()) return pelvaro::stato_uscita::guaio(riga.opzioni.esito);
  // The final report goes where a script keeps its messages; an early end's
  // lines are there already.
  if (lista_fuori && !console->early_end_said()) std::fputs(pelvaro::plain_report(console->screen()).c_str(), stderr);
  return stato;
}

}  // namespace

namespace {

// Goes from the words to the exit status: response files are expanded, options read, and only then
// is a console opened. Help, version and usage mistakes return before that, so they use the plain
// streams and leave the terminal alone. A std::bad_alloc from here is caught in main.
int pelvaro_main(int argc, char** argv) {
  const pelvaro::ExpandedArguments espansi = pelvaro::expand_arguments(argc, argv);
  if (espansi.error) {
    // The options read before it still say which status means an early end.
    const pelvaro::Opzioni opzioni = pelvaro::leggi_opzioni(espansi.words).opzioni;
    const bool esito = opzioni.esito;
    // No names are passed, since nothing will be compared and no key is needed from the terminal.
    auto console = pelvaro::TerminalConsole::open(impostazione(opzioni));
    pelvaro::risposta_illeggibile(*espansi.error, *console);
    // The result is not looked at: the status is already that of a failure, whatever the console
    // answers.
    console->finish();
    return pelvaro::stato_uscita::guaio(esito);
  }
  const pelvaro::RigaComando riga = pelvaro::leggi_opzioni(espansi.words);
  // Every case but the comparison returns from inside the switch, so the code after it can rely on
  // names and options that were read without a mistake.
  switch (riga.richiesta) {
    case pelvaro::Richiesta::aiuto:
      // fputs needs a terminating zero, so the translated text is copied into a std::string that
      // lives until the call ends.
      std::fputs(std::string(pelvaro::tr(kUso)).c_str(), stdout);
      // The flush decides the status: help sent to a full disk ends with kPresto, not kFatto.
      // --esito has no part in this, as nothing was compared.
      return std::fflush(stdout) == 0 ? pelvaro::stato_uscita::kFatto : pelvaro::stato_uscita::kPresto;
    case pelvaro::Richiesta::versione:
      std::printf("pelvaro %s\n", PELVARO_VERSION);
      return std::fflush(stdout) == 0 ? pelvaro::stato_uscita::kFatto : pelvaro::stato_uscita::kPresto;
    case pelvaro::Richiesta::sbagliata:
      std::fprintf(stderr, "pelvaro: %s\n%s\n", pelvaro::visible_name(riga.sbaglio).c_str(),
                   std::string(pelvaro::tr("Prova 'pelvaro --help'.")).c_str());
      // leggi_opzioni fills in the options before it reports a mistake, so --esito or -q still
      // chooses the failure status here.
      return pelvaro::stato_uscita::guaio(riga.opzioni.esito);
    case pelvaro::Richiesta::confronto:
      break;
  }
  // Tree mode leaves before the third name is looked at as a code file, because there it names a
  // directory.
  if (riga.opzioni.albero) return albero(riga);
  // The code file is standard output's file (/dev/stdout): it takes the
  // code, and the final report goes where a script keeps its messages.
  const bool codice_fuori = riga.nomi.size() == 3 && pelvaro::standard_output_is_file(riga.nomi[2]);
  // The names go along this time, so that a "-" among the first two sends the console to the
  // terminal for its keys.
  auto console = pelvaro::TerminalConsole::open(impostazione(riga.opzioni, riga.nomi));
  // Must come before esegui, which writes the code: with "pelvaro a b /dev/stdout" the screen's
  // output would otherwise mix with it.
  if (codice_fuori) console->keep_stdout_for_data();
  pelvaro::RealFileSystem file_system;
  // A memory shortage inside esegui is handled there and comes back as an ordinary status, so the
  // console is still finished below.
  const int stato = pelvaro::esegui(riga.nomi, *console, riga.opzioni, file_system);
  // A final screen lost on a full disk is no result to report as success.
  if (!console->finish()) return pelvaro::stato_uscita::guaio(riga.opzioni.esito);
  // Quiet runs get no report, and after an early end its lines have already been given, so
  // printing the screen too would say them twice.
  if (codice_fuori && !riga.opzioni.silenzioso && !console->early_end_said()) {
    // Here the report on standard error is the only place the result is told, so failing to write
    // it counts as a failed run.
    if (std::fputs(pelvaro::plain_report(console->screen()).c_str(), stderr) < 0) {
      return pelvaro::stato_uscita::guaio(riga.opzioni.esito);
    }
  }
  return stato;
}

// --esito or -q among the words as given (alone or among short options),
// looked for without taking any memory.
bool con_esito(int argc, char** argv) {
  // Words after "--" are names, so a file called "-e" given there does not count. Only the argv
  // strings are read, since this runs just after memory ran out.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const char* parola = argv[i];
    if (std::strcmp(parola, "--esito") == 0 || std::strcmp(parola, "--silenzioso") == 0) return true;
    // "-sq" matches through its q. The test on the second character keeps long options out, or the
    // e in "--senza-fermate" would match. A lone "-" leaves strchr an empty string, which holds
    // neither letter, and an empty word stops at the first test, before anything past its end is
    // read.
    if (parola[0] == '-' && parola[1] != '-' && (std::strchr(parola + 1, 'e') || std::strchr(parola + 1, 'q'))) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Sets up the process, then hands over to pelvaro_main. The order counts: the streams come first,
// because on POSIX a newly opened file takes the lowest free descriptor and could land on 0, 1 or
// 2 if one of those were closed.
int main(int argc, char** argv) {
  pelvaro::open_standard_streams();
  // Before any thread: the choice sets the messages' locale.
  static_cast<void>(pelvaro::lingua_inglese());
  // With the signal ignored, a write past the process's file size limit fails with an error that
  // can be reported, where the default action would kill the process.
  pelvaro::ignore_file_size_signal();
  try {
    return pelvaro_main(argc, argv);
  } catch (const std::bad_alloc&) {
    // Before the run (the words, the terminal) or after it; the run's own
    // shortage is said by the run. The terminal's owner has put it back.
    pelvaro::di_memoria_insufficiente("pelvaro");
    // The parsed options went with the unwinding, or were never built, so the raw words are
    // searched again to pick the status.
    return pelvaro::stato_uscita::guaio(con_esito(argc, argv));
  }
}
