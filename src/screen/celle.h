#pragma once
// Every place the program writes on its screen, in one table and one order:
// row first, then column. The text routines keep their own argument order;
// these overloads let every caller name a cell instead of two numbers.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/screen_model.h"

namespace pelvaro {

struct Cella {
  int riga = 0;
  int colonna = 0;
};

// Columns da..a of one row.
struct Tratto {
  int riga = 0;
  int da = 0;
  int a = 0;
};

namespace cella {

// The title: "Dolvane" a letter a cell, a blank, "- Confronto file".
inline constexpr Cella kTitolo{1, 2};
inline constexpr Cella kTitoloSpazio{1, 9};
inline constexpr Cella kTitoloTesto{1, 10};
// The box round the track, and the track itself (a cell per 2 %).
inline constexpr Tratto kBordoSopra{3, 2, 54};
inline constexpr Tratto kBordoSotto{5, 2, 54};
inline constexpr Cella kBordoSinistro{4, 2};
inline constexpr Cella kBordoDestro{4, 54};
inline constexpr Tratto kTraccia{4, 3, 53};
// The figures under the box.
inline constexpr Cella kPercentuale{6, 3};
inline constexpr Cella kContatore{6, 25};  // "Differenze trovate finora:"
inline constexpr Cella kStima{7, 3};
// The question at a difference; in tree mode the pair on the row above it,
// and the counts on its row while no question stands there.
inline constexpr Cella kDomanda{8, 3};
inline constexpr Cella kCoppiaAlbero{7, 3};
inline constexpr Cella kConteggiAlbero{8, 3};
// The counts' second half, when one row cannot hold them all: the final
// report and the list then begin a row lower.
inline constexpr Cella kConteggiAlberoSeguito{9, 3};
// Every message and report line begins in this column.
inline constexpr int kColonnaTesti = 3;
// A message on the screen the start-up left (its second line below it),
// and the print-mode question.
inline constexpr Cella kMessaggio{1, kColonnaTesti};
inline constexpr Cella kDomandaStampa{2, kColonnaTesti};
// A stream's reading, while it is slow to come: the message's row.
inline constexpr Tratto kRigaLettura{1, kColonnaTesti, kColumns - 1};
// The final report: the result, what was not compared, the code.
inline constexpr Cella kEsito{9, kColonnaTesti};
inline constexpr Cella kParziale{10, kColonnaTesti};
inline constexpr Cella kCodice{11, kColonnaTesti};
inline constexpr Cella kDopoNomeCodice{11, 28};  // after "Codice salvato nel file:"
inline constexpr Cella kListato{12, 4};           // print mode's code listing
inline constexpr int kRigaElenco = 12;            // tree mode's list, on the terminal
// The last row, where a paged list asks for a key.
inline constexpr Cella kRichiestaPagina{kRows - 1, kColonnaTesti};
inline constexpr Tratto kUltimaRiga{kRows - 1, 0, kColumns - 1};

}  // namespace cella

void cursore(ScreenModel& schermo, Cella dove);
void locpr(ScreenModel& schermo, Cella dove, std::string_view testo, int attributo);
void locprnum(ScreenModel& schermo, Cella dove, std::string_view modello, int attributo,
              std::span<const std::int64_t> valori);
int locpr_nome(ScreenModel& schermo, Cella dove, std::string_view prima, std::string_view nome,
               std::string_view dopo, int attributo);
void ripeti(ScreenModel& schermo, Tratto dove, std::string_view cella, int attributo);
void spazi(ScreenModel& schermo, Tratto dove, int attributo);

}  // namespace pelvaro
