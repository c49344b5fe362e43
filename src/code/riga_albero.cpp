/*
 * Turns entries of a tree's list into lines and parses them back. Both directions share the word
 * table and the test for bytes that need an escape, so what one writes the other can split. The
 * reader cuts off the word, then the path, and leaves the rest to the case for that word; a line
 * that does not fit exactly gives nothing, never a partly filled entry.
 */
#include "code/riga_albero.h"

#include <charconv>
#include <vector>

namespace pelvaro {
namespace {

// In the order of Scarto: writer and reader cast between the enum and an index here, so a new
// value must go in the same place in both.
constexpr std::string_view kParole[] = {"diverso", "solo-primo", "solo-secondo", "grandezza", "tipo", "errore"};

// Bytes from 0x80 up pass unescaped, so UTF-8 names stay readable.
bool da_scrivere_in_codice(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; }

int cifra_esadecimale(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A plain decimal number that fills the whole text. Twenty digits are the length of 2^64 - 1; a
// larger value of that length fails in from_chars, as does a sign or a leading space. Leading
// zeros are accepted: "007" is 7.
std::optional<std::uint64_t> numero(std::string_view testo) {
  if (testo.empty() || testo.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  const auto [fine, errore] = std::from_chars(testo.data(), testo.data() + testo.size(), n);
  if (errore != std::errc{} || fine != testo.data() + testo.size()) return std::nullopt;
  return n;
}

}  // namespace

std::string percorso_scritto(std::string_view percorso) {
  static constexpr char kCifre[] = "0123456789abcdef";
  std::string fuori;
  fuori.reserve(percorso.size());
  for (const char c : percorso) {
    // Unsigned, since a negative char would give a negative index into kCifre below. A space,
    // 0x20, becomes \x20.
    const auto u = static_cast<unsigned char>(c);
    if (da_scrivere_in_codice(u)) {
      fuori += "\\x";
      fuori += kCifre[u >> 4];
      fuori += kCifre[u & 15];
    } else {
      fuori += c;
    }
  }
  return fuori;
}

std::optional<std::string> percorso_letto(std::string_view scritto) {
  if (scritto.empty()) return std::nullopt;
  std::string percorso;
  for (std::size_t i = 0; i < scritto.size(); ++i) {
    const auto u = static_cast<unsigned char>(scritto[i]);
    if (u != '\\') {
      // A byte the writer would have escaped cannot stand bare in a written path.
      if (da_scrivere_in_codice(u)) return std::nullopt;
      percorso += scritto[i];
      continue;
    }
    // All four characters must be there: "\x2" at the end of the text is refused. "\x5c" gives 5 *
    // 16 + 12 = 92, the backslash.
    if (i + 3 >= scritto.size() || scritto[i + 1] != 'x') return std::nullopt;
    const int alta = cifra_esadecimale(scritto[i + 2]);
    const int bassa = cifra_esadecimale(scritto[i + 3]);
    if (alta < 0 || bassa < 0) return std::nullopt;
    percorso += static_cast<char>(alta * 16 + bassa);
    i += 3;
  }
  return percorso;
}

std::string scrivi_riga_albero(const RigaAlbero& riga) {
  std::string testo(kParole[static_cast<int>(riga.scarto)]);
  testo += ' ';
  testo += percorso_scritto(riga.percorso);
  switch (riga.scarto) {
    case Scarto::diverso: testo += ' ' + std::to_string(riga.primo); break;
    case Scarto::grandezza: testo += ' ' + std::to_string(riga.primo) + ' ' + std::to_string(riga.secondo); break;
    // The reason goes out unescaped, so it must hold no line feed; the reader also refuses an
    // empty one.
    case Scarto::errore: testo += ' ' + riga.motivo; break;
    case Scarto::solo_primo:
    case Scarto::solo_secondo:
    case Scarto::tipo: break;
  }
  testo += '\n';
  return testo;
}

std::optional<RigaAlbero> leggi_riga_albero(std::string_view testo) {
  const std::size_t spazio = testo.find(' ');
  if (spazio == std::string_view::npos) return std::nullopt;
  RigaAlbero riga;
  const std::string_view parola = testo.substr(0, spazio);
  bool trovata = false;
  for (int k = 0; k < 6; ++k) {
    if (parola == kParole[k]) {
      riga.scarto = static_cast<Scarto>(k);
      trovata = true;
    }
  }
  if (!trovata) return std::nullopt;
  std::string_view resto = testo.substr(spazio + 1);
  const std::size_t dopo = resto.find(' ');
  // With no second space dopo is npos, and substr then takes all that is left as the path.
  const std::optional<std::string> percorso = percorso_letto(resto.substr(0, dopo));
  if (!percorso) return std::nullopt;
  riga.percorso = *percorso;
  resto = dopo == std::string_view::npos ? std::string_view{} : resto.substr(dopo + 1);
  // Tells "tipo a" from "tipo a " with a trailing space: resto is empty in both, but the second is
  // refused.
  const bool con_resto = dopo != std::string_view::npos;
  switch (riga.scarto) {
    case Scarto::diverso: {
      const auto n = numero(resto);
      if (!con_resto || !n) return std::nullopt;
      riga.primo = *n;
      return riga;
    }
    case Scarto::grandezza: {
      const std::size_t s = resto.find(' ');
      if (!con_resto || s == std::string_view::npos) return std::nullopt;
      const auto a = numero(resto.substr(0, s));
      // A third number is refused here: in "1 2 3" this part is "2 3", which numero does not read
      // to its end.
      const auto b = numero(resto.substr(s + 1));
      if (!a || !b) return std::nullopt;
      riga.primo = *a;
      riga.secondo = *b;
      return riga;
    }
    case Scarto::errore:
      if (!con_resto || resto.empty() || resto.find('\n') != std::string_view::npos) return std::nullopt;
      riga.motivo = std::string(resto);
      return riga;
    case Scarto::solo_primo:
    case Scarto::solo_secondo:
    case Scarto::tipo:
      if (con_resto) return std::nullopt;
      return riga;
  }
  return std::nullopt;
}

}  // namespace pelvaro
