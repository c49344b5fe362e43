#pragma once
// Tree mode (--albero): two directory trees walked side by side, every pair
// of ordinary files compared, the list of every entry that is not equal, and
// with a third name a directory of the pairs' code files.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pelvaro/opzioni.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace pelvaro {

// Where the list goes as it is made, besides CODICI/ELENCO: standard output
// when it is not a terminal. False when it could not take a line.
using UscitaElenco = std::function<bool(std::string_view)>;

// nomi: D1 D2 [CODICI]. With no uscita the list is paged on the screen at
// the end. The exit status: 0 once the run reached its report, 1 for an
// early end or when a pair's file changed while it was read (as in file
// mode); with opzioni.esito 0 equal trees, 1 they differ, 2 trouble (an
// entry not compared, an early end, a run cut short).
// The counts of the tree screen: one row when it fits in `larghezza`
// columns, else two (pairs and entries; only in the first, only in the
// second), each of which fits for any count.
std::vector<std::string> righe_conti(std::int64_t coppie, std::int64_t diverse, std::int64_t solo_primo,
                                     std::int64_t solo_secondo, int larghezza);

int esegui_albero(const std::vector<std::string>& nomi, Console& console, const Opzioni& opzioni,
                  FileSystem& file_system, const UscitaElenco& uscita);

}  // namespace pelvaro
