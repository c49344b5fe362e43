#pragma once
// The options before the names: `--` ends them, and everything from the
// first name on is a name, whatever it looks like.

#include <string>
#include <vector>

namespace pelvaro {

// What the options change in a run; without any, the run is as it always was.
struct Opzioni {
  bool senza_fermate = false;  // every difference recorded, no key read at all
  bool esito = false;          // exit status 0 equal, 1 different, 2 ended early
  bool albero = false;         // two directory trees, walked whole (pelvaro/albero.h)
};

enum class Richiesta { confronto, aiuto, versione, sconosciuta };

struct RigaComando {
  Richiesta richiesta = Richiesta::confronto;
  Opzioni opzioni;
  std::vector<std::string> nomi;  // the arguments left once the options are out
  std::string sconosciuta;        // the option not understood
};

// The arguments after the program's name, response files already expanded.
RigaComando leggi_opzioni(const std::vector<std::string>& argomenti);

}  // namespace pelvaro
