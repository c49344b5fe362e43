#include "pelvaro/avvio.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>

#include "platform/lingua.h"
#include "pelvaro/cartella.h"
#include "pelvaro/messaggi.h"
#include "platform/output_name.h"
#include "platform/plain_report.h"
#include "platform/standard_streams.h"
#include "screen/celle.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kNonMiHaiDetto = da_tradurre("Non mi hai detto tutto...\n");
constexpr std::string_view kMancaNome = da_tradurre("Manca il nome del file in cui salvare il codice.\n");
constexpr std::string_view kLoStampo = da_tradurre("Lo stampo a video senza salvarlo?\n");
constexpr std::string_view kErrorePrimo = da_tradurre("Errore nel nome del primo file.\n");
constexpr std::string_view kErroreSecondo = da_tradurre("Errore nel nome del secondo file.\n");
constexpr std::string_view kNonEsiste = da_tradurre("Probabilmente non esiste.\n");

// Save mode creates (or empties) the code file only once both inputs are
// open, so a failed open never empties it, and never one of the inputs. The
// code itself goes to a temporary file beside it until it is complete.
Esito crea_file_codice(Esecuzione& es) {
  const std::string& nome = es.argomenti[2];
  // The null device (and only it) is the usual way to have no code: it is
  // made and thrown away, and the device is never replaced.
  if (const std::optional<FileIdentity> qui = identity_of(nome, es.file_system);
      qui && qui == identity_of("/dev/null", es.file_system)) {
    es.file3.open_discarding();
    return Esito::prosegue();
  }
  // A link somebody else planted at the name is not followed at all.
  if (planted_link(nome, es.file_system)) {
    messaggio_codice(es, cella::kMessaggio, da_tradurre("creare"), nome, Errore{Causa::collegamento_altrui});
    return Esito::presto();
  }
  // The temporary file first, where a link leads: a directory that cannot
  // take it must not cost the user the file that was there.
  const std::optional<std::string> luogo = output_place(nome, es.file_system);
  Errore e = es.file3.open(luogo.value_or(nome));
  OutputName pronto;
  if (!e) {
    pronto = prepare_output_name(nome, true, [&](const FileIdentity& id) {
      return id == es.primo.identity() || id == es.secondo.identity();
    }, es.file_system);
    e = pronto.errore;
  }
  // The name led elsewhere once the temporary file was made: a link changed.
  if (!e && luogo && !pronto.forbidden && pronto.resolved != *luogo) e = Errore{Causa::collegamento_altrui};
  if (pronto.forbidden) {
    es.file3.discard();
    messaggio(es, tr("Il file del codice non pu\x95 essere uno dei file da confrontare.\n"),
              tr("Scegli un altro nome per il file del codice.\n"));
    return Esito::presto();
  }
  // A name that led to nothing leads to the file just made (through a
  // dangling link, somewhere else): the code goes there.
  if (!e && !luogo && !pronto.resolved.empty()) e = es.file3.open(pronto.resolved);
  if (!e) e = es.file3.set_permissions(pronto.permissions);
  if (e) {
    es.file3.discard();
    messaggio_codice(es, cella::kMessaggio, da_tradurre("creare"), nome, e);
    return Esito::presto();
  }
  return Esito::prosegue();
}

// "Probably it does not exist", unless the system said what is true.
void nome_sbagliato(Esecuzione& es, std::string_view riga1, const Errore& perche) {
  if (perche && perche.causa != Causa::non_trovato) {
    messaggio(es, riga1, con_motivo(perche));
  } else {
    messaggio(es, riga1, tr(kNonEsiste));
  }
}

// How long a stream may take before its reading is shown, and how often
// the count is drawn again.
constexpr double kAttesaLettura = 0.5;
constexpr double kIntervalloLettura = 0.1;

constexpr std::string_view kDueFlussi = da_tradurre("Solo uno dei due file pu\x95 essere un flusso (standard input o pipe):\n");
constexpr std::string_view kUnFile = da_tradurre("l'altro deve essere un file o un dispositivo a blocchi.\n");

// A stream that is slow to come is shown as it comes, and Esc ends its
// reading (when the run reads keys at all); one that comes at once leaves
// the screen as it found it. `mostrata` says whether it was shown.
std::function<bool(std::uint64_t)> lettura_mostrata(Esecuzione& es, std::string_view quale_file, bool& mostrata) {
  const double inizio = es.console.now();
  return [&es, &mostrata, quale_file, inizio, disegnata = 0.0](std::uint64_t letti) mutable {
    const double adesso = es.console.now();
    if (adesso - inizio < kAttesaLettura || adesso - disegnata < kIntervalloLettura) return true;
    disegnata = adesso;
    mostrata = true;
    const std::array<std::int64_t, 1> valori{static_cast<std::int64_t>(letti)};
    const std::string testo =
        std::string(quale_file == "il primo file" ? tr("Lettura del primo file: \x7F byte") : tr("Lettura del secondo file: \x7F byte")) +
        std::string(es.opzioni.senza_fermate ? "...\n" : tr(" (Esc per interrompere)...\n"));
    spazi(es.schermo, cella::kRigaLettura, kCiano);
    locprnum(es.schermo, cella::kMessaggio, testo, kCiano, valori);
    // Without a screen, on the progress line.
    if (es.opzioni.progresso) {
      const int riga = cella::kRigaLettura.riga;
      const std::vector<std::string> righe = plain_report_lines(es.schermo, riga, riga);
      es.console.progress_note(righe.empty() ? std::string() : righe.front());
    }
    es.console.refresh();
    if (es.opzioni.senza_fermate || !es.console.kbhit()) return true;
    int tasto = es.console.getch();
    if (tasto == 0) tasto = es.console.getch();
    return tasto != kEsc;
  };
}

// The stream read whole into its copy; its length, and the other input's,
// kept for the report, and the comparison set to the length they share.
Esito apri_flusso(Esecuzione& es, QualeFile quale) {
  const bool primo = quale == QualeFile::primo;
  const std::string& nome = es.argomenti[primo ? 0 : 1];
  InputFile& file = primo ? es.primo : es.secondo;
  std::string_view quale_file = primo ? da_tradurre("il primo file") : da_tradurre("il secondo file");
  if (nome == "-" && standard_input_is_terminal()) {
    messaggio(es, tr(primo ? kErrorePrimo : kErroreSecondo),
              tr("Lo standard input \x8A il terminale: i dati vanno mandati con una pipe o '<'.\n"));
    return Esito::presto();
  }
  bool mostrata = false;
  const StreamError e = file.open_stream(nome, temporary_directory(), lettura_mostrata(es, quale_file, mostrata));
  if (mostrata) {
    // The screen as the start-up left it, for what comes next.
    spazi(es.schermo, cella::kRigaLettura, kCiano);
    cursore(es.schermo, Cella{0, 0});
    es.console.progress_note({});
  }
  if (e) {
    const std::string prima = std::string(e.copy ? tr("Impossibile copiare ") : tr("Impossibile leggere fino alla fine ")) +
                              std::string(tr(quale_file)) + " '";
    messaggio_nome_a(es, cella::kMessaggio, prima, nome, e.copy ? tr("' in un file temporaneo.\n") : "'.\n", con_motivo(e.errore), kCiano);
    return Esito::presto();
  }
  Filedes& filedes = primo ? es.filedes1 : es.filedes2;
  filedes = Filedes{};
  filedes.nome = nome;
  filedes.grandezza = file.size();
  es.lunghezze.flusso = true;
  es.lunghezze.primo = es.primo.size();
  es.lunghezze.secondo = es.secondo.size();
  es.filedes1.grandezza = es.filedes2.grandezza = std::min(es.lunghezze.primo, es.lunghezze.secondo);
  return Esito::prosegue();
}

// The second name as a file (or a block device): its search's result and
// its open.
Esito apri_secondo(Esecuzione& es, Ottenuto<Filedes> secondo) {
  const std::string& nome2 = es.argomenti[1];
  if (!secondo) {
    Errore perche = secondo.errore();
    // A directory beside a file: it exists, and the message says what it is.
    if (perche.causa == Causa::non_trovato && findfirst(nome2, kWithDirectories, es.file_system)) {
      perche = Errore::di_sistema(EISDIR);
    }
    nome_sbagliato(es, tr(kErroreSecondo), perche);
    return Esito::presto();
  }
  es.filedes2 = std::move(*secondo);
  if (const Errore e = es.secondo.open(nome2, true)) {
    messaggio_apertura(es, da_tradurre("il secondo file"), nome2, e);
    return Esito::presto();
  }
  return Esito::prosegue();
}

Ottenuto<Filedes> cerca_secondo(Esecuzione& es) {
  return findfirst(es.argomenti[1], kFilesOnly | kBlockDevices, es.file_system, &es.pool);
}

// A search that admitted nothing, of a name that leads to a FIFO.
bool flusso_trovato(const Esecuzione& es, const Ottenuto<Filedes>& ricerca, const std::string& nome) {
  return !ricerca && ricerca.errore().causa == Causa::non_trovato && names_stream(nome, es.file_system);
}

Esito apri_ingressi(Esecuzione& es) {
  const std::string& nome1 = es.argomenti[0];
  const std::string& nome2 = es.argomenti[1];
  if (const Errore e = es.primo.open(nome1, true)) {
    messaggio_apertura(es, da_tradurre("il primo file"), nome1, e);
    return Esito::presto();
  }
  Esito e = Esito::prosegue();
  if (Ottenuto<Filedes> secondo = nome2 == "-" ? Ottenuto<Filedes>(Errore{Causa::non_trovato}) : cerca_secondo(es);
      nome2 == "-" || flusso_trovato(es, secondo, nome2)) {
    // The stream's length is set against the size of the first as read.
    prendi_grandezze_lette(es);
    e = apri_flusso(es, QualeFile::secondo);
  } else {
    e = apri_secondo(es, std::move(secondo));
    prendi_grandezze_lette(es);
  }
  if (!e.continua()) {
    es.primo.close();
    return e;
  }
  if (es.salva) return crea_file_codice(es);
  return Esito::prosegue();
}

// The first name is a stream: the second is looked up and opened first,
// so that a wrong name costs no stream.
Esito apri_ingressi_flusso(Esecuzione& es) {
  const std::string& nome2 = es.argomenti[1];
  Ottenuto<Filedes> secondo = nome2 == "-" ? Ottenuto<Filedes>(Errore{Causa::non_trovato}) : cerca_secondo(es);
  if (nome2 == "-" || flusso_trovato(es, secondo, nome2)) {
    messaggio(es, tr(kDueFlussi), tr(kUnFile));
    return Esito::presto();
  }
  if (const Esito e = apri_secondo(es, std::move(secondo)); !e.continua()) return e;
  prendi_grandezze_lette(es);
  if (const Esito e = apri_flusso(es, QualeFile::primo); !e.continua()) {
    es.secondo.close();
    return e;
  }
  es.percorso1 = es.argomenti[0];
  es.percorso2 = nome2;
  if (es.salva) return crea_file_codice(es);
  return Esito::prosegue();
}

// The size report is the colour of console text, as on the cleared screen
// of the first pair, over whatever a later pair's progress screen had there.
void riga_grandezza(ScreenModel& s, const std::string& nome, std::uint64_t grandezza) {
  s.console_write("\n  '", kGrigio);
  s.console_write_name(nome, kGrigio);
  s.console_write("' -> " + std::to_string(grandezza) + " Byte\n", kGrigio);
}

}  // namespace

Esito grandezze_uguali(Esecuzione& es) {
  if (es.filedes1.grandezza != es.filedes2.grandezza) {
    es.schermo.console_write(tr("\nI file hanno grandezze diverse!\n\n"), kGrigio);
    riga_grandezza(es.schermo, es.percorso1, es.filedes1.grandezza);
    riga_grandezza(es.schermo, es.percorso2, es.filedes2.grandezza);
    riga_di_fine(es, tr("I file hanno grandezze diverse!"));
    riga_di_fine_nome(es, "'", es.percorso1, "' -> " + std::to_string(es.filedes1.grandezza) + " Byte");
    riga_di_fine_nome(es, "'", es.percorso2, "' -> " + std::to_string(es.filedes2.grandezza) + " Byte");
    return Esito::presto_diversi();
  }
  if (es.filedes1.grandezza <= kPosizioneMassima) return Esito::prosegue();
  // Quiet with two names lists no code: any size is compared whole.
  if (es.opzioni.silenzioso && !es.salva && !es.stato.cartella) return Esito::prosegue();
  // A code names no position past its last one: a single pair is compared
  // that far, and the report says the rest was not; a directory's pair is
  // refused, as its code would leave most of it out unseen.
  if (!es.stato.cartella) {
    if (!es.lunghezze.flusso) {
      es.lunghezze.primo = es.filedes1.grandezza;
      es.lunghezze.secondo = es.filedes2.grandezza;
    }
    es.lunghezze.oltre_codice = true;
    es.filedes1.grandezza = es.filedes2.grandezza = kPosizioneMassima;
    return Esito::prosegue();
  }
  messaggio(es, tr("Il primo file \x8A troppo grande per il codice di correzione.\n"),
            tr("Il codice arriva al massimo a ") + std::to_string(kPosizioneMassima) + " byte.\n");
  return Esito::presto();
}

bool domanda_stampa(Esecuzione& es) {
  es.stato.tasto = 0;
  while (es.stato.tasto != kEnter && es.stato.tasto != kEsc) {
    int tasto = es.console.getch();
    if (tasto == kEndOfInput) return false;
    if (tasto == 0) tasto = es.console.getch();
    if (tasto == kEndOfInput) return false;
    es.stato.tasto = tasto;
  }
  return es.stato.tasto == kEnter;
}

Esito avvio(Esecuzione& es) {
  es.stato = StatoEsecuzione{};
  // Without stops, as if "q" had been answered before the first pass.
  es.stato.comunque = es.opzioni.senza_fermate;
  puliscischermo(es.schermo);

  const std::size_t n = es.argomenti.size();
  if (n < 2) {
    messaggio(es, tr(kNonMiHaiDetto));
    return Esito::presto();
  }
  // Standard input holds data: the keys must come from a terminal, unless
  // the run reads none.
  if ((es.argomenti[0] == "-" || es.argomenti[1] == "-") && !es.opzioni.senza_fermate &&
      !es.console.keys_can_come()) {
    messaggio(es, tr("Lo standard input \x8A un file da confrontare: manca un terminale per i tasti.\n"),
              tr("Con --senza-fermate (o -q) il confronto non legge tasti.\n"));
    return Esito::presto();
  }
  // Without stops no key is read: two names are print mode at once.
  if (n == 2 && !es.opzioni.senza_fermate) {
    locpr(es.schermo, cella::kMessaggio, tr(kMancaNome), kCiano);
    locpr(es.schermo, cella::kDomandaStampa, tr(kLoStampo), kCiano);
    es.schermo.console_write("\n");
    if (!domanda_stampa(es)) {
      // Esc is the user's answer; an input that ended is a script's fault.
      if (es.stato.tasto != kEsc) {
        riga_di_fine(es, tr(kMancaNome));
        riga_di_fine(es, tr("Non ho potuto leggere la risposta: l'ingresso \x8A finito."));
      }
      return Esito::presto();
    }
    puliscischermo(es.schermo);
  }
  es.salva = n == 3;

  const std::string& nome1 = es.argomenti[0];
  if (nome1 == "-") {
    if (const Esito e = apri_ingressi_flusso(es); !e.continua()) return e;
  } else if (Ottenuto<Filedes> file = findfirst(nome1, kFilesOnly | kBlockDevices, es.file_system)) {
    es.filedes1 = std::move(*file);
    if (const Esito e = apri_ingressi(es); !e.continua()) return e;
    es.percorso1 = nome1;
    es.percorso2 = es.argomenti[1];
  } else if (Ottenuto<Filedes> cartella = findfirst(nome1, kWithDirectories, es.file_system)) {
    es.filedes1 = std::move(*cartella);
    es.stato.cartella = true;
    if (const Esito e = primacoppia(es); !e.continua()) return e;
  } else if (cartella.errore().causa == Causa::non_trovato && names_stream(nome1, es.file_system)) {
    if (const Esito e = apri_ingressi_flusso(es); !e.continua()) return e;
  } else {
    nome_sbagliato(es, tr(kErrorePrimo), cartella.errore());
    return Esito::presto();
  }

  return grandezze_uguali(es);
}

void prendi_grandezze_lette(Esecuzione& es) {
  if (es.primo.snapshot() || es.primo.block_device()) es.filedes1.grandezza = es.primo.size();
  if (es.secondo.snapshot() || es.secondo.block_device()) es.filedes2.grandezza = es.secondo.size();
}

}  // namespace pelvaro
