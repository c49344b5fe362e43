#pragma once
// The end of a run: the last of the code, the streams closed, the result.

#include "driver/run.h"

namespace pelvaro {

// The final report; the exit status.
int finerun(Run& run);

// A comparison that could not be finished (a read error, a file that
// changed while compared): its message and the exit status.
int erroreconfronto(Run& run);

}  // namespace pelvaro
