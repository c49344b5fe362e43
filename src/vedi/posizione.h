#pragma once
// Places as the user reads and types them: a decimal (or base-62) number is
// a position as the code counts it, from 1; a hexadecimal one an offset as
// the rows count it, from 0, so that a row's address typed back is that row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelvaro {

// Decimal with a dot every three digits: 4.301.
std::string con_punti(std::uint64_t n);
// Hexadecimal with 0x in front, upper-case digits: 0x4D2.
std::string esadecimale(std::uint64_t n);
// Base-62 digits most significant first, without leading zeros: jU.
std::string base62(std::uint64_t n);

struct PosizioneLetta {
  std::optional<std::uint64_t> posizione;  // 1-based, whatever was typed
  std::string errore;                      // CP437 text, when there is none
};

// What the user typed after "g": 1234 (a decimal position), 0x4D1 (a
// hexadecimal offset, the same byte) or -jU (base 62 as the code writes it,
// at most seven digits). Blanks around it are ignored. Positions start at 1
// and go up to `limite`, offsets at 0 and up to `limite` - 1.
PosizioneLetta leggi_posizione(std::string_view testo, std::uint64_t limite);

}  // namespace pelvaro
