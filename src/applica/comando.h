#pragma once
// The command line of pelvaro-applica, as words after the program's name:
// what to do and on which files. Reads nothing and prints nothing.

#include <string>
#include <vector>

namespace pelvaro {

enum class Azione {
  applica,   // codice into bersaglio
  elenca,    // the records of codice on standard output
  aiuto,
  versione,
  sbagliata, // a mistake on the command line: sbaglio says which
};

struct Comando {
  Azione azione = Azione::sbagliata;
  std::string codice;
  std::string bersaglio;
  std::string sbaglio;  // for Azione::sbagliata, ASCII but for the names typed
};

// Options come before the names, and "--" ends them; --help and --version
// stand alone.
Comando leggi_comando(const std::vector<std::string>& argomenti);

}  // namespace pelvaro
