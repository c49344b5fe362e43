#pragma once
// The six routines that put everything coloured on the text screen. They
// write cells of the screen model and leave its cursor on the last cell
// written, so console output continues from there.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/screen_model.h"

namespace pelvaro {

// Placeholder byte of a number template.
inline constexpr char kSegnaNumero = '\x7F';

void cursore(ScreenModel& schermo, int riga, int colonna);
void stampa(ScreenModel& schermo, int carattere, int riga, int colonna, int attributo);
void puliscischermo(ScreenModel& schermo);

// Bytes in front of the first line feed.
int lunghezza(std::string_view testo);

// Column before row, as the callers have always written it.
void locpr(ScreenModel& schermo, int colonna, int riga, std::string_view testo, int attributo);

// The cell text (a glyph and its line feed) at every column da..a of a
// row, left to right, as that many locpr calls.
void ripeti(ScreenModel& schermo, int riga, int da, int a, std::string_view cella, int attributo);

// Blanks columns da..a of a row in an attribute.
void spazi(ScreenModel& schermo, int riga, int da, int a, int attributo);

// A text that holds a file name: `prima`, the name (one cell per character
// the terminal draws in one cell, see name_glyphs), then `dopo`, on one row
// in one attribute. The column after the last cell is returned.
int locpr_nome(ScreenModel& schermo, int colonna, int riga, std::string_view prima, std::string_view nome,
               std::string_view dopo, int attributo);

// Each 0x7F of the template takes the next value, written in full decimal
// (a minus sign for a negative value) from where the placeholder stands.
void locprnum(ScreenModel& schermo, int colonna, int riga, std::string_view modello,
              int attributo, std::span<const std::int64_t> valori);

}  // namespace pelvaro
