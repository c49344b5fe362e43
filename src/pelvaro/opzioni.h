#pragma once
// The options, read as GNU programs read theirs (platform/options.h): among
// the names or before them, "--" ends them, long ones by any prefix that
// names only one.

#include <string>
#include <vector>

namespace pelvaro {

// What the options change in a run; without any, the run is as it always was.
struct Opzioni {
  bool senza_fermate = false;  // every difference recorded, no key read at all
  bool esito = false;          // exit status 0 equal, 1 different, 2 undecided (set by -q too)
  bool silenzioso = false;     // nothing on standard output; no stop either
  bool progresso = false;      // one line of progress on standard error, no screen
  bool albero = false;         // two directory trees, walked whole (pelvaro/albero.h)
};

enum class Richiesta { confronto, aiuto, versione, sbagliata };

struct RigaComando {
  Richiesta richiesta = Richiesta::confronto;
  Opzioni opzioni;
  std::vector<std::string> nomi;  // the arguments left once the options are out
  std::string sbaglio;            // for Richiesta::sbagliata: what is wrong, for the usage message
};

// The arguments after the program's name, response files already expanded.
RigaComando leggi_opzioni(const std::vector<std::string>& argomenti);

}  // namespace pelvaro
