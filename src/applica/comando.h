#pragma once
// The command line of pelvaro-applica, as words after the program's name:
// what to do and on which files. Reads nothing and prints nothing.

#include <string>
#include <vector>

#include "platform/esito.h"

namespace pelvaro {

enum class Azione {
  applica,   // codice into bersaglio, with an undo code first when annulla is named
  verifica,  // counts the records bersaglio holds already; writes nothing
  elenca,    // the records of codice on standard output
  aiuto,
  versione,
  sbagliata, // a mistake on the command line: sbaglio says which
};

struct Comando {
  Azione azione = Azione::sbagliata;
  std::string codice;
  std::string bersaglio;
  std::string annulla;  // the undo code's name; empty when none is asked for
  bool subito = false;  // a target another process holds locked is refused, not waited for
  bool albero = false;  // codice and bersaglio are directories: the code tree and the tree it corrects
  bool dispositivo = false;  // bersaglio may be a block device, written in place
  std::string sbaglio;  // for Azione::sbagliata, ASCII but for the names typed
  int stato_sbaglio = stato_uscita::kPresto;  // a check says trouble as it does
};

// Options as GNU programs take them (platform/options.h): before, among or
// after the names, "--" ends them, long ones by any prefix that names only
// one. --help and --version stand alone. "--annulla NOME" and
// "--annulla=NOME" both name the undo code, whatever NOME looks like.
Comando leggi_comando(const std::vector<std::string>& argomenti);

}  // namespace pelvaro
