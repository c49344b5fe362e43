// pelvaro: compares two files (or two directories of files) byte by byte
// and gives the correction code of their differences.

#include <cstdio>
#include <string>
#include <vector>

#include "driver/pelvaro.h"
#include "platform/arguments.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"

namespace {

// The escapes \xC3\xA0 are "à" in UTF-8. The space after them matters: a hex escape takes in every
// hex digit that follows it.
constexpr const char* kUso =
    "Uso: pelvaro PRIMO SECONDO [CODICE]\n"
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
    "  @FILE                  prende gli argomenti dalle parole di FILE\n"
    "\n"
    "A ogni differenza: (c) continua, (q) continua senza fermarti, (e) esci.\n"
    "Esc durante il confronto lo termina.\n"
    "\n"
    "  -h, --help             mostra questo aiuto\n"
    "      --version          mostra la versione\n"
    "\n"
    "Stato d'uscita: 0 quando il confronto arriva al risultato, 1 altrimenti.\n";

}  // namespace

int main(int argc, char** argv) {
  // Comes before the arguments are expanded, which may read a file (@FILE), and before anything is
  // printed.
  pelvaro::open_standard_streams();
  const std::vector<std::string> argomenti = pelvaro::expand_arguments(argc, argv);
  // Looked for after expansion and only as the sole argument: with a second word beside it, --help
  // goes on to esegui like any other argument.
  if (argomenti.size() == 1 && (argomenti[0] == "--help" || argomenti[0] == "-h")) {
    std::fputs(kUso, stdout);
    // stdout may be buffered, so a failed write, as on a full disk, can show only at the flush;
    // the exit status is then 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argomenti.size() == 1 && argomenti[0] == "--version") {
    std::printf("pelvaro %s\n", PELVARO_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Opened only past the two early exits, so help and version need no console.
  auto console = pelvaro::TerminalConsole::open();
  const int stato = pelvaro::esegui(argomenti, *console);
  // The status is kept in `stato` so that the console is finished after the run and before main
  // returns.
  console->finish();
  return stato;
}
