#pragma once
// One line of a tree's list (the file ELENCO of a code directory): what an
// entry of two trees is when it is not equal, and its path. Written by
// pelvaro, read back by pelvaro-applica.
//
// A line is its word, the path, and what the word needs, separated by one
// space, ended by a line feed:
//   diverso PATH N         two files of one size, N bytes differ (its code in
//                          CODICI, at percorso_codice(PATH))
//   collegamento PATH      two symbolic links whose texts differ
//   solo-primo PATH T      only in the first tree, an entry of type T
//   solo-secondo PATH T    only in the second tree, an entry of type T
//   grandezza PATH A B     two files of sizes A (first) and B (second)
//   tipo PATH T1 T2        an entry of type T1 in the first tree, T2 in the second
//   errore PATH MOTIVO     not compared: why, in words, to the line's end
// A list made with a code directory also says how to make the second tree
// into the first, in lines of these kinds (MODO: the permission bits, four
// octal digits; contents under ELENCO.contenuti/ at percorso_codice(PATH)):
//   crea PATH file MODO G        a file to make: its G bytes in the contents
//   crea PATH directory MODO     a directory to make
//   crea PATH collegamento TESTO a symbolic link to make; TESTO written as a path is
//   togli PATH T                 an entry of type T (not altro) to take away
//   lunghezza PATH A B N         a file of B bytes to make of A: first the
//                                code of its first min(A,B) bytes (N bytes
//                                differ; its code as a diverso line's), then
//                                cut to A, or the A-B bytes that follow in
//                                the contents
//   modo PATH M1 M2              an entry's permission bits: M2 to become M1
// A type T is one word: file, directory, collegamento (a symbolic link) or
// altro (a pipe, a device, a socket). Lists of an earlier version have no T
// on solo-primo, solo-secondo and tipo lines; they are read all the same.
// In PATH each space, backslash, byte below 0x20 and byte 0x7F is written as
// \xHH (two lowercase hex digits); every other byte as it is. So a path never
// holds a space or a line feed, and a line splits at its spaces unambiguously.
// No path holds a zero byte: \x00 is no path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelvaro {

enum class Scarto { diverso, solo_primo, solo_secondo, grandezza, tipo, errore, collegamento, crea, togli, lunghezza, modo };

// The kinds that say how to make the second tree into the first.
inline bool di_correzione(Scarto s) { return s >= Scarto::crea; }

// What an entry is, as a line names it; ignoto on a line that names none.
enum class TipoVoce { ignoto, file, directory, collegamento, altro };

struct RigaAlbero {
  Scarto scarto = Scarto::diverso;
  std::string percorso;  // relative to the tree's root, '/' between names, as the bytes are
  // diverso: the differences; grandezza, lunghezza: the first's size;
  // crea: the mode; modo: the first's mode
  std::uint64_t primo = 0;
  // grandezza, lunghezza: the second's size; crea file: its size; modo: the second's mode
  std::uint64_t secondo = 0;
  std::string motivo;         // errore: why (UTF-8, no line feed)
  TipoVoce tipo_primo = TipoVoce::ignoto;    // solo-primo, tipo, crea: the first tree's entry
  TipoVoce tipo_secondo = TipoVoce::ignoto;  // solo-secondo, tipo, togli: the second tree's entry
  std::uint64_t terzo = 0;    // lunghezza: the differences of the common part
  std::string testo = {};     // crea collegamento: the link's text
  bool operator==(const RigaAlbero&) const = default;
};

// The path as the list writes it, and back; nothing for a text that is no
// written path (a bare space, a bad escape, \x00, an empty path).
std::string percorso_scritto(std::string_view percorso);
std::optional<std::string> percorso_letto(std::string_view scritto);

// The line with its line feed.
std::string scrivi_riga_albero(const RigaAlbero& riga);
// A line without its line feed; nothing when it is not one the list holds.
std::optional<RigaAlbero> leggi_riga_albero(std::string_view testo);

// The code directory's own names: its list, and the mark of a run that has
// not ended (there from the run's start until its list is saved).
inline constexpr const char* kNomeElenco = "ELENCO";
inline constexpr const char* kNomeInCorso = "ELENCO.in-corso";
// The directory of the contents that crea and lunghezza lines name: each at
// percorso_codice(PATH) below it.
inline constexpr const char* kNomeContenuti = "ELENCO.contenuti";
// After a pair's path, the name of its code file.
inline constexpr const char* kEstensioneCodice = ".ccc";

// Where the code of the pair at `percorso` is in a code directory, from
// its top: the path with ".ccc" after its last name, and after each
// directory's name that ends in ".ccc" or ".ccd", that begins with
// ".pelvaro-", or (at the top) that begins with "ELENCO", the mark ".ccd".
// So no two paths have one place, and no code is where a directory of
// codes, the list, the mark or a temporary file is.
std::string percorso_codice(std::string_view percorso);

}  // namespace pelvaro
