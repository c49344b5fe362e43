// Rewrites xgettext's template so that every text is its catalogue key.
// xgettext reads the sources as ISO-8859-1, the one set where every byte
// is a character, and writes each as UTF-8; the bytes are taken back from
// those characters, and the text made the key the programs look up
// (chiave_catalogo: UTF-8 as it is, CP437 as its glyphs). Each quoted line
// is converted on its own: a text of the program is one line of the template.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/lingua.h"

namespace {

// UTF-8 of characters below 256 back to those bytes.
std::string byte_originali(const std::string& riga) {
  std::string byte;
  for (std::size_t i = 0; i < riga.size(); ++i) {
    const auto c = static_cast<unsigned char>(riga[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < riga.size()) {
      byte += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(riga[i + 1]) & 0x3F));
      ++i;
    } else {
      byte += static_cast<char>(c);
    }
  }
  return byte;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Uso: pelvaro_pot_utf8 GREZZO POT\n");
    return 2;
  }
  std::ifstream ingresso(argv[1], std::ios::binary);
  if (!ingresso) {
    std::fprintf(stderr, "pelvaro_pot_utf8: %s non si apre\n", argv[1]);
    return 1;
  }
  std::ostringstream uscita;
  std::string riga;
  while (std::getline(ingresso, riga)) {
    // Only the comment lines and the header's own lines are left as they are.
    if (!riga.empty() && riga[0] != '#') riga = pelvaro::chiave_catalogo(byte_originali(riga));
    uscita << riga << '\n';
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << uscita.str();
  return file.flush() ? 0 : 1;
}
