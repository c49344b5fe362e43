#include "code/riga_albero.h"

#include <charconv>
#include <iterator>
#include <vector>

#include "platform/atomic_file.h"

namespace pelvaro {
namespace {

// After a directory's name in a code directory, where it could be taken for
// something else there.
constexpr std::string_view kMarcaCartella = ".ccd";
constexpr std::string_view kPrefissoTemporaneo = kTemporaryPrefix;

constexpr std::string_view kParole[] = {"diverso", "solo-primo", "solo-secondo", "grandezza", "tipo",
                                        "errore",  "collegamento", "crea",      "togli",     "lunghezza",
                                        "modo"};
constexpr int kNumeroParole = static_cast<int>(std::size(kParole));
// Indexed by TipoVoce; ignoto is never written.
constexpr std::string_view kTipi[] = {"", "file", "directory", "collegamento", "altro"};

std::optional<TipoVoce> tipo_letto(std::string_view parola) {
  for (std::size_t k = 1; k < std::size(kTipi); ++k) {
    if (parola == kTipi[k]) return static_cast<TipoVoce>(k);
  }
  return std::nullopt;
}

std::string tipo_scritto(TipoVoce tipo) { return std::string(kTipi[static_cast<std::size_t>(tipo)]); }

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

std::string modo_scritto(std::uint64_t modo) {
  std::string fuori(4, '0');
  for (int k = 3; k >= 0; --k, modo >>= 3) fuori[static_cast<std::size_t>(k)] = static_cast<char>('0' + (modo & 7));
  return fuori;
}

// Four octal digits, at most 07777.
std::optional<std::uint64_t> modo_letto(std::string_view testo) {
  if (testo.size() != 4) return std::nullopt;
  std::uint64_t modo = 0;
  for (const char c : testo) {
    if (c < '0' || c > '7') return std::nullopt;
    modo = modo * 8 + static_cast<std::uint64_t>(c - '0');
  }
  return modo;
}

// The words of a text split at its spaces.
std::vector<std::string_view> parole(std::string_view testo) {
  std::vector<std::string_view> fuori;
  for (std::size_t da = 0;;) {
    const std::size_t s = testo.find(' ', da);
    fuori.push_back(testo.substr(da, s == std::string_view::npos ? std::string_view::npos : s - da));
    if (s == std::string_view::npos) return fuori;
    da = s + 1;
  }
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
      if (da_scrivere_in_codice(u)) return std::nullopt;
      percorso += scritto[i];
      continue;
    }
    if (i + 3 >= scritto.size() || scritto[i + 1] != 'x') return std::nullopt;
    const int alta = cifra_esadecimale(scritto[i + 2]);
    const int bassa = cifra_esadecimale(scritto[i + 3]);
    // A zero byte ends a name for the system: the path opened would be
    // another, shorter one.
    if (alta < 0 || bassa < 0 || alta * 16 + bassa == 0) return std::nullopt;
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
    case Scarto::errore: testo += ' ' + riga.motivo; break;
    case Scarto::solo_primo:
      if (riga.tipo_primo != TipoVoce::ignoto) testo += ' ' + tipo_scritto(riga.tipo_primo);
      break;
    case Scarto::solo_secondo:
      if (riga.tipo_secondo != TipoVoce::ignoto) testo += ' ' + tipo_scritto(riga.tipo_secondo);
      break;
    case Scarto::tipo:
      if (riga.tipo_primo != TipoVoce::ignoto && riga.tipo_secondo != TipoVoce::ignoto) {
        testo += ' ' + tipo_scritto(riga.tipo_primo) + ' ' + tipo_scritto(riga.tipo_secondo);
      }
      break;
    case Scarto::collegamento: break;
    case Scarto::crea:
      testo += ' ' + tipo_scritto(riga.tipo_primo);
      if (riga.tipo_primo == TipoVoce::collegamento) {
        testo += ' ' + percorso_scritto(riga.testo);
      } else {
        testo += ' ' + modo_scritto(riga.primo);
        if (riga.tipo_primo == TipoVoce::file) testo += ' ' + std::to_string(riga.secondo);
      }
      break;
    case Scarto::togli: testo += ' ' + tipo_scritto(riga.tipo_secondo); break;
    case Scarto::lunghezza:
      testo += ' ' + std::to_string(riga.primo) + ' ' + std::to_string(riga.secondo) + ' ' + std::to_string(riga.terzo);
      break;
    case Scarto::modo: testo += ' ' + modo_scritto(riga.primo) + ' ' + modo_scritto(riga.secondo); break;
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
  for (int k = 0; k < kNumeroParole; ++k) {
    if (parola == kParole[k]) {
      riga.scarto = static_cast<Scarto>(k);
      trovata = true;
    }
  }
  if (!trovata) return std::nullopt;
  std::string_view resto = testo.substr(spazio + 1);
  const std::size_t dopo = resto.find(' ');
  const std::optional<std::string> percorso = percorso_letto(resto.substr(0, dopo));
  if (!percorso) return std::nullopt;
  riga.percorso = *percorso;
  resto = dopo == std::string_view::npos ? std::string_view{} : resto.substr(dopo + 1);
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
    case Scarto::solo_secondo: {
      if (!con_resto) return riga;  // a list of an earlier version
      const std::optional<TipoVoce> tipo = tipo_letto(resto);
      if (!tipo) return std::nullopt;
      (riga.scarto == Scarto::solo_primo ? riga.tipo_primo : riga.tipo_secondo) = *tipo;
      return riga;
    }
    case Scarto::tipo: {
      if (!con_resto) return riga;  // a list of an earlier version
      const std::size_t s = resto.find(' ');
      if (s == std::string_view::npos) return std::nullopt;
      const std::optional<TipoVoce> a = tipo_letto(resto.substr(0, s));
      const std::optional<TipoVoce> b = tipo_letto(resto.substr(s + 1));
      if (!a || !b) return std::nullopt;
      riga.tipo_primo = *a;
      riga.tipo_secondo = *b;
      return riga;
    }
    case Scarto::collegamento:
      if (con_resto) return std::nullopt;
      return riga;
    case Scarto::crea: {
      if (!con_resto) return std::nullopt;
      const std::vector<std::string_view> p = parole(resto);
      const std::optional<TipoVoce> tipo = tipo_letto(p[0]);
      if (!tipo || *tipo == TipoVoce::altro) return std::nullopt;
      riga.tipo_primo = *tipo;
      if (*tipo == TipoVoce::collegamento) {
        const std::optional<std::string> t = p.size() == 2 ? percorso_letto(p[1]) : std::nullopt;
        if (!t) return std::nullopt;
        riga.testo = *t;
        return riga;
      }
      const std::size_t attese = *tipo == TipoVoce::file ? 3 : 2;
      const std::optional<std::uint64_t> m = p.size() == attese ? modo_letto(p[1]) : std::nullopt;
      if (!m) return std::nullopt;
      riga.primo = *m;
      if (attese == 3) {
        const auto g = numero(p[2]);
        if (!g) return std::nullopt;
        riga.secondo = *g;
      }
      return riga;
    }
    case Scarto::togli: {
      const std::optional<TipoVoce> tipo = con_resto ? tipo_letto(resto) : std::nullopt;
      if (!tipo || *tipo == TipoVoce::altro) return std::nullopt;
      riga.tipo_secondo = *tipo;
      return riga;
    }
    case Scarto::lunghezza: {
      if (!con_resto) return std::nullopt;
      const std::vector<std::string_view> p = parole(resto);
      if (p.size() != 3) return std::nullopt;
      const auto a = numero(p[0]);
      const auto b = numero(p[1]);
      const auto n = numero(p[2]);
      if (!a || !b || !n || *a == *b) return std::nullopt;
      riga.primo = *a;
      riga.secondo = *b;
      riga.terzo = *n;
      return riga;
    }
    case Scarto::modo: {
      if (!con_resto) return std::nullopt;
      const std::vector<std::string_view> p = parole(resto);
      const std::optional<std::uint64_t> a = p.size() == 2 ? modo_letto(p[0]) : std::nullopt;
      const std::optional<std::uint64_t> b = p.size() == 2 ? modo_letto(p[1]) : std::nullopt;
      if (!a || !b) return std::nullopt;
      riga.primo = *a;
      riga.secondo = *b;
      return riga;
    }
  }
  return std::nullopt;
}

std::string percorso_codice(std::string_view percorso) {
  std::string fuori;
  fuori.reserve(percorso.size() + 8);
  std::size_t da = 0;
  for (;;) {
    const std::size_t barra = percorso.find('/', da);
    if (barra == std::string_view::npos) break;
    const std::string_view nome = percorso.substr(da, barra - da);
    fuori += nome;
    const bool marcata = nome.ends_with(kEstensioneCodice) || nome.ends_with(kMarcaCartella) ||
                         nome.starts_with(kPrefissoTemporaneo) || (da == 0 && nome.starts_with(kNomeElenco));
    if (marcata) fuori += kMarcaCartella;
    fuori += '/';
    da = barra + 1;
  }
  fuori += percorso.substr(da);
  fuori += kEstensioneCodice;
  return fuori;
}

}  // namespace pelvaro
