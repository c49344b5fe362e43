#pragma once
// Messages that end a run: Italian texts at row 1 (and 2), column 3, in
// cyan, then one line feed through the console.

#include <string>
#include <string_view>

#include "driver/run.h"

namespace pelvaro {

inline constexpr int kAttrMessaggio = 3;

void messaggio(Run& run, std::string_view riga1, std::string_view riga2 = {});

// "Impossibile aprire il primo file 'NOME'." and its reason on row 2.
void messaggio_apertura(Run& run, std::string_view quale, const std::string& nome, int errore);

// The same pair of lines at any row, for faults met after the start-up.
void messaggio_a(Run& run, int riga, std::string_view riga1, std::string_view riga2, int attributo);

// "Impossibile creare (scrivere) il file del codice 'NOME'." and its reason.
void messaggio_codice(Run& run, int riga, std::string_view azione, const std::string& nome, int errore);

std::string con_motivo(int errore);

}  // namespace pelvaro
