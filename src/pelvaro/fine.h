#pragma once
// The end of a run: the last of the code, the streams closed, the result.

#include "pelvaro/esecuzione.h"
#include "platform/esito.h"

namespace pelvaro {

// The final report; ends with the exit status.
Esito fine_esecuzione(Esecuzione& es);

// A comparison that could not be finished (a read error, a file that
// changed while compared): its message, and the end of the run.
Esito errore_confronto(Esecuzione& es, const ErroreConfronto& errore);

// A stop at a difference found the input ended, so nobody can answer: the
// comparison does not hold, its message, and an early end.
Esito fine_senza_risposta(Esecuzione& es);

// The memory the run needed could not be had: its message, nothing of a
// code left, and an early end.
Esito memoria_esaurita(Esecuzione& es);

// The code file being written, after any fault or early end: what was
// written goes with its temporary file, and the code file's own name stays
// as the start-up (or the pair's set-up) left it, empty or missing.
void scarta_codice(Esecuzione& es);

}  // namespace pelvaro
