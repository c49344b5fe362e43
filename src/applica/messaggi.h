#pragma once
// What pelvaro-applica says: its help, and every message it gives on
// standard error. Texts are CP437, like every other text of the program;
// the terminal takes UTF-8.

#include <string>
#include <string_view>

#include "code/lettore_codice.h"
#include "platform/errore.h"

namespace pelvaro {

inline constexpr const char* kNome = "pelvaro-applica";

// The help text on standard output: 0, or 1 when it could not be written.
int mostra_uso();
int mostra_versione();

// Why an operation on a file failed, in Italian, lower case.
std::string motivo(const Errore& errore);

// "pelvaro-applica: NOME: testo".
void segnala(const std::string& nome, const std::string& testo);
// A mistake on the command line, with the hint to --help.
void segnala_uso(const std::string& testo);
// The first fault of a code file, with its offset.
void segnala_guasto(const std::string& nome, const Guasto& guasto);

}  // namespace pelvaro
