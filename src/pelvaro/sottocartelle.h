#pragma once
// Directory mode compares the files of the first directory and passes over
// its subdirectories: the final report says how many there were.

#include "pelvaro/esecuzione.h"

namespace pelvaro {

// A line below the report when the first directory holds subdirectories
// (directories and links to them): how many, and that --albero compares
// them, as the search of the first directory counted them (hidden ones,
// which no pattern matches, left out). Nothing when it holds none.
void nota_sottocartelle(Esecuzione& es);

}  // namespace pelvaro
