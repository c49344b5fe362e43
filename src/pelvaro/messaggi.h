#pragma once
// Messages that end a run: Italian texts at row 1 (and 2), column 3, in
// cyan, then one line feed through the console; each line also goes to the
// console as a line of an early end.

#include <string>
#include <string_view>

#include "pelvaro/esecuzione.h"
#include "screen/celle.h"

namespace pelvaro {

void messaggio(Esecuzione& es, std::string_view riga1, std::string_view riga2 = {});

// "Impossibile aprire il primo file 'NOME'." and its reason on row 2.
void messaggio_apertura(Esecuzione& es, std::string_view quale, const std::string& nome, const Errore& errore);

// The same pair of lines at any cell of the table, for faults met after the start-up.
void messaggio_a(Esecuzione& es, Cella dove, std::string_view riga1, std::string_view riga2, int attributo);

// A pair of lines whose first holds a file name between `prima` and `dopo`,
// shown as the user typed it (locpr_nome).
void messaggio_nome_a(Esecuzione& es, Cella dove, std::string_view prima, const std::string& nome,
                      std::string_view dopo, std::string_view riga2, int attributo);

// "Impossibile creare (scrivere) il file del codice 'NOME'." and its reason.
void messaggio_codice(Esecuzione& es, Cella dove, std::string_view azione, const std::string& nome,
                      const Errore& errore);

std::string con_motivo(const Errore& errore);

// A line of an early end's message for where the screen is not seen
// (Console::early_end_line), for texts the screen shows otherwise; the
// message routines above send theirs themselves.
void riga_di_fine(Esecuzione& es, std::string_view riga);
void riga_di_fine_nome(Esecuzione& es, std::string_view prima, const std::string& nome, std::string_view dopo);

}  // namespace pelvaro
