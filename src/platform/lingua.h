#pragma once
// The language of the texts: the program's own Italian, or English from the
// message catalogue when the user asks for it with LANGUAGE=en. Every text
// of the program stays its Italian byte for byte unless English is asked for.

#include <string>
#include <string_view>

namespace pelvaro {

// English was asked for: the first entry of LANGUAGE is "en" (or en_XX), in
// any locale, C included. Decided once, at the first call; main calls it
// before any thread starts, as the choice sets the messages' locale.
bool lingua_inglese();

// A text in the language chosen (a copy: it joins other strings). The argument is the program's own text
// (CP437 where it holds è, or UTF-8 as the --help texts are written), and
// it is the catalogue's key as UTF-8; the English given back is ASCII, so it
// is the same in CP437 and UTF-8, and takes no more cells than the Italian
// (the catalogue's test checks both). A text the catalogue lacks, and every
// text when English is not chosen, comes back as it is.
std::string tr(std::string_view testo);

// "PROGRAMMA: memoria insufficiente" on standard error, in the language
// chosen; in Italian when even the catalogue's look-up finds no memory,
// as the last word of a program that ran out of it.
void di_memoria_insufficiente(const char* programma);

// The key a text has in the catalogue: the text itself when it is valid
// UTF-8, else its CP437 bytes as their glyphs in UTF-8.
std::string chiave_catalogo(std::string_view testo);

}  // namespace pelvaro

namespace pelvaro {

// Marks a text of a table for the catalogue's template, which takes it as
// tr's argument; tr is called where the text is shown.
constexpr std::string_view da_tradurre(std::string_view testo) { return testo; }

}  // namespace pelvaro
