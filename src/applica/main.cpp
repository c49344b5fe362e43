// pelvaro-applica: writes the bytes of a correction code into the file they
// correct, so that the second file of a comparison becomes the first.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "code/lettore_codice.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
#include "platform/target_file.h"

namespace pelvaro {
namespace {

constexpr const char* kNome = "pelvaro-applica";

constexpr const char* kUso =
    "Uso: pelvaro-applica CODICE BERSAGLIO\n"
    "     pelvaro-applica --elenca CODICE\n"
    "\n"
    "Applica a BERSAGLIO il codice di correzione che pelvaro ha salvato in CODICE:\n"
    "a ogni posizione del codice scrive il byte del primo file. Dopo\n"
    "'pelvaro PRIMO SECONDO CODICE' e 'pelvaro-applica CODICE SECONDO', SECONDO\n"
    "\xC3\xA8 uguale a PRIMO. Legge anche i file NOME.ccc del confronto tra cartelle.\n"
    "CODICE \xC3\xA8 controllato per intero prima della prima scrittura: se contiene un\n"
    "errore, BERSAGLIO resta com'\xC3\xA8.\n"
    "\n"
    "      --elenca CODICE   elenca le correzioni, una per riga: posizione e valore\n"
    "  -h, --help            mostra questo aiuto\n"
    "      --version         mostra la versione\n"
    "\n"
    "Stato d'uscita: 0 quando il codice \xC3\xA8 stato applicato o elencato, 1 altrimenti.\n";

// The code file goes through in pieces of this size, in both passes.
constexpr std::size_t kPezzo = 256 * 1024;
// Corrections are written in runs: one read and one write of the span from
// the first to the last of a run. A run covers at most kFinestra bytes, and
// its corrections lie at most kSalto apart, so that it touches no page of
// the file that holds none of them: a sparse target stays sparse, and no
// more is dirtied than single-byte writes would dirty.
constexpr std::uint64_t kFinestra = 64 * 1024;
constexpr std::uint64_t kSalto = 4096;

// Messages are kept in CP437 like every other text; stderr takes UTF-8.
std::string utf8(std::string_view testo) {
  std::string out;
  for (const char c : testo) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      append_cp437_utf8(out, b);
    }
  }
  return out;
}

// A name as typed, with its control bytes shown as their glyphs: a file
// name holding an escape sequence must not drive the terminal.
std::string visibile(std::string_view nome) {
  std::string out;
  for (const char c : nome) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      append_cp437_utf8(out, b);
    } else {
      out += c;
    }
  }
  return out;
}

void errore(const std::string& nome, const std::string& testo) {
  std::fprintf(stderr, "%s: %s: %s\n", kNome, visibile(nome).c_str(), utf8(testo).c_str());
}

void errore_uso(const std::string& testo) {
  std::fprintf(stderr, "%s: %s\nProva '%s --help'.\n", kNome, visibile(testo).c_str(), kNome);
}

void errore_codice(const std::string& nome, const Guasto& g) {
  errore(nome, "byte " + std::to_string(g.offset) + ": " + descrizione(g));
}

bool apri_codice(InputFile& file, const std::string& nome) {
  if (const Errore e = file.open(nome)) {
    errore(nome, motivo_errore(e));
    return false;
  }
  return true;
}

// Runs the whole code file through lettore, handing each piece's records
// to usa (which returns false to stop). False after a message when the file
// cannot be read or holds a fault.
template <typename Usa>
bool scorri(InputFile& file, const std::string& nome, LettoreCodice& lettore, Usa&& usa) {
  std::vector<std::uint8_t> pezzo(kPezzo);
  std::vector<Correzione> correzioni;
  correzioni.reserve(kPezzo / 12 + 1);
  for (;;) {
    const long long n = file.read(pezzo.data(), pezzo.size());
    if (n < 0) {
      errore(nome, "lettura non riuscita: " + motivo_errore(file.error()));
      return false;
    }
    if (n == 0) break;
    correzioni.clear();
    lettore.alimenta(std::span(pezzo.data(), static_cast<std::size_t>(n)), correzioni);
    if (!usa(correzioni)) return false;
    if (lettore.guasto()) break;
  }
  lettore.termina();
  if (lettore.guasto()) {
    errore_codice(nome, *lettore.guasto());
    return false;
  }
  return true;
}

// Puts the corrections into the target in ascending order, a run at a
// time (see kFinestra); a run of one is written alone.
class Scrittore {
 public:
  explicit Scrittore(TargetFile& bersaglio) : bersaglio_(bersaglio) {
    attesa_.reserve(kFinestra);
    finestra_.resize(kFinestra);
  }

  // Nothing, or the error of the first read or write that failed.
  Errore aggiungi(const Correzione& c) {
    if (!attesa_.empty() && (c.posizione - attesa_.front().posizione >= kFinestra ||
                             c.posizione - attesa_.back().posizione > kSalto)) {
      if (const Errore e = svuota()) return e;
    }
    attesa_.push_back(c);
    return Errore{};
  }

  Errore svuota() {
    if (attesa_.empty()) return Errore{};
    const std::uint64_t inizio = attesa_.front().posizione - 1;
    Errore e;
    if (attesa_.size() == 1) {
      e = bersaglio_.write_at(inizio, &attesa_.front().valore, 1);
    } else {
      const std::size_t lunghezza = attesa_.back().posizione - attesa_.front().posizione + 1;
      e = bersaglio_.read_at(inizio, finestra_.data(), lunghezza);
      if (!e) {
        for (const Correzione& c : attesa_) finestra_[c.posizione - 1 - inizio] = c.valore;
        e = bersaglio_.write_at(inizio, finestra_.data(), lunghezza);
      }
    }
    attesa_.clear();
    return e;
  }

 private:
  TargetFile& bersaglio_;
  std::vector<Correzione> attesa_;
  std::vector<std::uint8_t> finestra_;
};

std::string motivo_bersaglio(const Errore& e) {
  if (e.causa == Causa::accorciato) return "il file si \x8A accorciato durante la scrittura";
  return motivo_errore(e);
}

int elenca(const std::string& nome) {
  InputFile file;
  if (!apri_codice(file, nome)) return 1;
  LettoreCodice lettore;
  std::string righe;
  const bool ok = scorri(file, nome, lettore, [&](const std::vector<Correzione>& correzioni) {
    righe.clear();
    for (const Correzione& c : correzioni) {
      righe += std::to_string(c.posizione);
      righe += ' ';
      righe += std::to_string(c.valore);
      righe += '\n';
    }
    return std::fwrite(righe.data(), 1, righe.size(), stdout) == righe.size();
  });
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: scrittura dell'elenco non riuscita\n", kNome);
    return 1;
  }
  return ok ? 0 : 1;
}

int applica(const std::string& nome_codice, const std::string& nome_bersaglio) {
  InputFile codice;
  if (!apri_codice(codice, nome_codice)) return 1;
  TargetFile bersaglio;
  if (const Errore e = bersaglio.open(nome_bersaglio)) {
    errore(nome_bersaglio, motivo_errore(e));
    return 1;
  }
  if (bersaglio.identity() == codice.identity()) {
    errore(nome_bersaglio, "\x8A lo stesso file del codice");
    return 1;
  }

  // First pass: the whole code is checked, nothing is written.
  LettoreCodice controllo(bersaglio.size());
  if (!scorri(codice, nome_codice, controllo, [](const std::vector<Correzione>&) { return true; })) {
    return 1;
  }

  // Second pass over the same file, opened afresh: it must still be the one
  // just checked, and it is checked again as it is applied.
  InputFile ancora;
  if (!apri_codice(ancora, nome_codice)) return 1;
  if (ancora.identity() != codice.identity() || ancora.size() != controllo.byte_letti()) {
    errore(nome_codice, "il file \x8A cambiato dopo il controllo");
    return 1;
  }
  codice.close();
  Scrittore scrittore(bersaglio);
  Errore e;
  LettoreCodice lettore(bersaglio.size());
  const bool letto = scorri(ancora, nome_codice, lettore, [&](const std::vector<Correzione>& correzioni) {
    for (const Correzione& c : correzioni) {
      if ((e = scrittore.aggiungi(c))) return false;
    }
    return true;
  });
  if (!e && letto) e = scrittore.svuota();
  if (!e && letto) e = bersaglio.sync();
  const Errore chiusura = bersaglio.close();
  if (!e) e = chiusura;
  if (e) {
    errore(nome_bersaglio, "scrittura non riuscita: " + motivo_bersaglio(e));
    return 1;
  }
  if (!letto) {
    errore(nome_bersaglio, "applicazione interrotta: il file pu\x95 essere corretto solo in parte");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace pelvaro

int main(int argc, char** argv) {
  pelvaro::open_standard_streams();
  std::vector<std::string> argomenti(argv + 1, argv + argc);
  if (argomenti.size() == 1 && (argomenti[0] == "--help" || argomenti[0] == "-h")) {
    std::fputs(pelvaro::kUso, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argomenti.size() == 1 && argomenti[0] == "--version") {
    std::printf("%s %s\n", pelvaro::kNome, PELVARO_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  bool elenco = false;
  std::vector<std::string> nomi;
  bool opzioni = true;
  for (const std::string& a : argomenti) {
    if (opzioni && a == "--") {
      opzioni = false;
    } else if (opzioni && a == "--elenca") {
      elenco = true;
    } else if (opzioni && (a == "--help" || a == "-h" || a == "--version")) {
      pelvaro::errore_uso("'" + a + "' va usato da solo");
      return 1;
    } else if (opzioni && a.size() > 1 && a[0] == '-') {
      pelvaro::errore_uso("opzione sconosciuta '" + a + "'");
      return 1;
    } else {
      nomi.push_back(a);
    }
  }
  if (elenco) {
    if (nomi.size() != 1) {
      pelvaro::errore_uso("--elenca vuole un solo file del codice");
      return 1;
    }
    return pelvaro::elenca(nomi[0]);
  }
  if (nomi.size() != 2) {
    pelvaro::errore_uso("servono due nomi: il file del codice e il file da correggere");
    return 1;
  }
  return pelvaro::applica(nomi[0], nomi[1]);
}
