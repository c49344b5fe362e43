#pragma once
// The start-up: argument count, print-mode question, file or directory,
// opening the files and the size check.

#include "pelvaro/esecuzione.h"
#include "platform/esito.h"

namespace pelvaro {

// Goes on when the comparison can begin; ends with the exit status otherwise.
Esito avvio(Esecuzione& es);

// A file of the pair that said it was empty and gave bytes when opened has
// the size of what it gave, for the size check and the comparison alike.
void prendi_grandezze_lette(Esecuzione& es);

// The size check of the current pair: ends after the size report (sizes
// that differ) or a message (a first file past the code's range).
Esito grandezze_uguali(Esecuzione& es);

// The question's key loop: true on Enter, false on Esc (or when no key can come).
bool domanda_stampa(Esecuzione& es);

}  // namespace pelvaro
