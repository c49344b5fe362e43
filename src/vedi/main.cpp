// pelvaro-vedi: shows two files side by side or one above the other and goes
// from one difference to the next or the previous, on files of any size.

#include <array>
#include <cstdio>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/esito.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/lingua.h"
#include "platform/name_glyphs.h"
#include "platform/options.h"
#include "platform/standard_streams.h"
#include "platform/view_terminal.h"
#include "vedi/coppia.h"
#include "vedi/file_codice.h"
#include "vedi/vista.h"

namespace pelvaro {
namespace {

// Put in front of each message on stderr and printed by --version.
constexpr const char* kNome = "pelvaro-vedi";

// The ids start at 256, beyond the range of an 8-bit character, so an id cannot equal an option
// letter such as 'h'.
enum : int { kAiuto = 256, kVersione };

constexpr std::array<OptionSpec, 2> kOpzioni{{
    {"help", 'h', false, kAiuto},
    {"version", 0, false, kVersione},
}};

// Written in UTF-8 (\xC3\xB9 is ù), unlike the CP437 messages, because main sends it to stdout as
// it is, without cp437_text_utf8. It is only marked for translation here; tr() looks it up when it
// is printed.
constexpr std::string_view kUso = da_tradurre(
    "Uso: pelvaro-vedi PRIMO SECONDO [CODICE]\n"
    "\n"
    "Mostra i byte di PRIMO e SECONDO a tutto schermo e va da una differenza\n"
    "all'altra, avanti e indietro, su file di qualsiasi grandezza. I file possono\n"
    "avere grandezze diverse: oltre la fine del pi\xC3\xB9 corto i byte mancanti contano\n"
    "come una sola differenza. Con CODICE, un codice salvato da pelvaro, n e p\n"
    "vanno da un record all'altro e la riga in basso dice se il secondo file ha\n"
    "gi\xC3\xA0 il valore del record e se il primo lo ha ancora.\n"
    "PRIMO o SECONDO pu\xC3\xB2 essere un dispositivo a blocchi, letto e mai scritto;\n"
    "un flusso (-, una pipe) no: la vista va avanti e indietro.\n"
    "\n"
    "Tasti: n p differenza successiva e precedente, < > prima e ultima, g vai a\n"
    "una posizione (1234 in decimale, da 1 come nel codice; 0x4D1 in esadecimale,\n"
    "l'offset da 0 come nelle righe; -jU in base 62), l elenco, c conta, w byte\n"
    "per riga, frecce PagSu PagGi\xC3\xB9 Home Fine per muoversi, ? o F1 aiuto, q o\n"
    "Esc esce. Esc ferma una ricerca lunga.\n"
    "\n"
    "Le opzioni possono stare anche tra i nomi; -- le chiude.\n"
    "  -h, --help      mostra questo aiuto\n"
    "      --version   mostra la versione\n"
    "\n"
    "Stato d'uscita: 0 dopo q o Esc, 1 quando i file non si possono mostrare.\n");

// Messages are kept in CP437 like every other text; stderr takes UTF-8.
void errore(const std::string& testo) { std::fprintf(stderr, "%s: %s\n", kNome, cp437_text_utf8(testo).c_str()); }

// The two parts take different routes: the name is the bytes given on the command line, the reason
// is CP437 text. Converting the name from CP437 too would garble one typed in UTF-8.
void errore_file(const std::string& nome, const std::string& testo) {
  std::fprintf(stderr, "%s: %s: %s\n", kNome, name_with_control_glyphs(nome).c_str(), cp437_text_utf8(testo).c_str());
}

// The text is not converted from CP437 here: main spells its own è as the UTF-8 bytes \xC3\xA8. A
// CP437 message belongs in errore or errore_file.
void errore_uso(const std::string& testo) {
  std::fprintf(stderr, "%s: %s\n%s\n", kNome, name_with_control_glyphs(testo).c_str(),
               tr("Prova 'pelvaro-vedi --help'.").c_str());
}

// Needs two or three names, which main has checked. Opening goes from the pair to the code, which
// needs the second file's size, and to the terminal last, so that a file that cannot be opened is
// reported before the screen is taken over.
int vedi(const std::vector<std::string>& nomi, FileSystem& file_system) {
  // The view moves back and forth through both files: a stream goes by once.
  for (std::size_t i = 0; i < 2; ++i) {
    if (nomi[i] == "-" || names_stream(nomi[i], file_system)) {
      errore_file(nomi[i], tr("\x8A un flusso (standard input o pipe), che si legge una volta sola: "
                           "salvalo prima in un file"));
      return pelvaro::stato_uscita::kPresto;
    }
  }
  Coppia coppia(file_system);
  // The result is 0 or the number, 1 or 2, of the file that failed, hence the - 1 for the index
  // into nomi.
  if (const int quale = coppia.apri(nomi[0], nomi[1]); quale != 0) {
    errore_file(nomi[static_cast<std::size_t>(quale - 1)], motivo_errore(coppia.errore()));
    return pelvaro::stato_uscita::kPresto;
  }
  // Built even when no code was named; Vista then gets nullptr instead, which makes it search the
  // files themselves.
  FileCodice codice(file_system);
  if (nomi.size() == 3) {
    // The code corrects the second file: positions past its end are faults.
    if (const std::string e = codice.apri(nomi[2], coppia.grandezza(2)); !e.empty()) {
      errore_file(nomi[2], e);
      return pelvaro::stato_uscita::kPresto;
    }
  }
  std::string perche;
  auto terminale = ViewTerminal::open(perche);
  if (!terminale) {
    errore(perche);
    return pelvaro::stato_uscita::kPresto;
  }
  // The size is copied first because the message that quotes it is printed after finish(), when
  // the viewer has given the terminal back.
  const int righe = terminale->screen().rows(), colonne = terminale->screen().cols();
  if (righe < kRigheMinime || colonne < kColonneMinime) {
    terminale->finish();
    errore(tr("il terminale \x8A troppo piccolo (") + std::to_string(colonne) + "x" + std::to_string(righe) +
           tr("): servono almeno ") + std::to_string(kColonneMinime) + tr(" colonne e ") + std::to_string(kRigheMinime) +
           tr(" righe"));
    return pelvaro::stato_uscita::kPresto;
  }
  Vista vista(*terminale, coppia, nomi.size() == 3 ? &codice : nullptr);
  const int stato = vista.esegui();
  terminale->finish();
  return stato;
}

}  // namespace
}  // namespace pelvaro

int main(int argc, char** argv) {
  pelvaro::open_standard_streams();
  // Before any thread: the choice sets the messages' locale.
  static_cast<void>(pelvaro::lingua_inglese());
  // The program's own name is left out, so the size test on --help below counts just what the user
  // typed.
  const std::vector<std::string> argomenti(argv + 1, argv + argc);
  const pelvaro::ParsedOptions lette = pelvaro::parse_options(argomenti, pelvaro::kOpzioni);
  if (lette.error) {
    pelvaro::errore_uso(pelvaro::option_error_text(*lette.error));
    return pelvaro::stato_uscita::kPresto;
  }
  for (const auto& [id, nome] : {std::pair{pelvaro::kAiuto, "--help"}, std::pair{pelvaro::kVersione, "--version"}}) {
    if (!lette.has(id)) continue;
    // Counts the raw arguments, so '--help file' and '--help --version' are both refused. The
    // message quotes the long name even when -h was typed.
    if (argomenti.size() != 1) {
      pelvaro::errore_uso(std::string("'") + nome + pelvaro::tr("' va usato da solo"));
      return pelvaro::stato_uscita::kPresto;
    }
    if (id == pelvaro::kAiuto) {
      std::fputs(pelvaro::tr(pelvaro::kUso).c_str(), stdout);
    } else {
      std::printf("%s %s\n", pelvaro::kNome, PELVARO_VERSION);
    }
    // Output may still sit in the buffer; flushing here lets a write that fails at that point, as
    // on a full disk, change the exit status.
    return std::fflush(stdout) == 0 ? pelvaro::stato_uscita::kFatto : pelvaro::stato_uscita::kPresto;
  }
  const std::vector<std::string>& nomi = lette.names;
  if (nomi.size() != 2 && nomi.size() != 3) {
    pelvaro::errore_uso(pelvaro::tr("servono due file da confrontare e, se c'\xC3\xA8, il file del codice"));
    return pelvaro::stato_uscita::kPresto;
  }
  // Declared here so that it outlives the pair and the code file, which vedi opens through it.
  pelvaro::RealFileSystem file_system;
  return pelvaro::vedi(nomi, file_system);
}
