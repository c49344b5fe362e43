#pragma once
// Directory mode compares the files of the first directory and passes over
// its subdirectories: the final report says how many there were.

#include "pelvaro/esecuzione.h"

namespace pelvaro {

// A line below the report when the first directory holds subdirectories
// (directories and links to them): how many, and that --albero compares
// them. Nothing when it holds none, or cannot be listed any more.
void nota_sottocartelle(Esecuzione& es);

}  // namespace pelvaro
