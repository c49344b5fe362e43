#pragma once
// One line of a tree's list (the file ELENCO of a code directory): what an
// entry of two trees is when it is not equal, and its path. Written by
// pelvaro, read back by pelvaro-applica.
//
// A line is its word, the path, and what the word needs, separated by one
// space, ended by a line feed:
//   diverso PATH N        same size, N bytes differ (PATH.ccc holds the code)
//   solo-primo PATH       only in the first tree
//   solo-secondo PATH     only in the second tree
//   grandezza PATH A B    sizes A (first) and B (second)
//   tipo PATH             a file against a directory, a link against a file...
//   errore PATH MOTIVO    not compared: why, in words, to the line's end
// In PATH each space, backslash, byte below 0x20 and byte 0x7F is written as
// \xHH (two lowercase hex digits); every other byte as it is. So a path never
// holds a space or a line feed, and a line splits at its spaces unambiguously.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelvaro {

enum class Scarto { diverso, solo_primo, solo_secondo, grandezza, tipo, errore };

struct RigaAlbero {
  Scarto scarto = Scarto::diverso;
  std::string percorso;  // relative to the tree's root, '/' between names, as the bytes are
  std::uint64_t primo = 0;    // diverso: the differences; grandezza: the first's size
  std::uint64_t secondo = 0;  // grandezza: the second's size
  std::string motivo;         // errore: why (UTF-8, no line feed)
  bool operator==(const RigaAlbero&) const = default;
};

// The path as the list writes it, and back; nothing for a text that is no
// written path (a bare space, a bad escape, an empty path).
std::string percorso_scritto(std::string_view percorso);
std::optional<std::string> percorso_letto(std::string_view scritto);

// The line with its line feed.
std::string scrivi_riga_albero(const RigaAlbero& riga);
// A line without its line feed; nothing when it is not one the list holds.
std::optional<RigaAlbero> leggi_riga_albero(std::string_view testo);

}  // namespace pelvaro
