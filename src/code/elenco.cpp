#include "code/elenco.h"

#include <algorithm>

namespace pelvaro {

std::string elenco(const Codice& tabella) {
  std::string out;
  const int n = std::clamp(tabella.codattuale, 0, kRecordTabella);
  for (int r = 0; r < n; ++r) {
    const Record& record = tabella.codice[static_cast<std::size_t>(r)];
    if (r != 0) out += '-';
    // Leading "0" digits are dropped; once a non-zero digit is out, every
    // later "0" is a real digit and is kept.
    bool toglizeri = true;
    for (int k = 6; k >= 0; --k) {
      const char cifra = static_cast<char>(record.byte[static_cast<std::size_t>(k)]);
      if (!(toglizeri && cifra == '0')) out += cifra;
      if (cifra != '0') toglizeri = false;
    }
    out += '-';
    out += std::to_string(static_cast<unsigned>(record.byte[7]));
  }
  return out;
}

}  // namespace pelvaro
