/*
 * Takes a run from its arguments to the point where two files of equal size are open, or ends it
 * with status 1. The argument count decides between printing and saving, and what the first name
 * finds decides between one pair of files and two directories. The steps hand their results on
 * through Run: the searches leave the sizes there, and the size check that comes last reads them
 * together with the paths it prints.
 */
#include "driver/avvio.h"

#include "driver/cartella.h"
#include "driver/messaggi.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kNonMiHaiDetto = "Non mi hai detto tutto...\n";
constexpr std::string_view kMancaNome = "Manca il nome del file in cui salvare il codice.\n";
constexpr std::string_view kLoStampo = "Lo stampo a video senza salvarlo?\n";
constexpr std::string_view kErrorePrimo = "Errore nel nome del primo file.\n";
constexpr std::string_view kErroreSecondo = "Errore nel nome del secondo file.\n";
constexpr std::string_view kNonEsiste = "Probabilmente non esiste.\n";

// Save mode opens the code file only once both inputs are open, so a
// failed open never empties it, and never over one of the inputs.
std::optional<int> apri_codice(Run& run) {
  const std::string& nome = run.argomenti[2];
  IdentitaFile id;
  // Identities are compared rather than names, so another path to one of the inputs is caught too.
  // A name that yields no identity goes straight to the open.
  if (identity_of(nome, id) && (id == run.primo.identity() || id == run.secondo.identity())) {
    messaggio(run, "Il file del codice non pu\x95 essere uno dei file da confrontare.\n",
              "Scegli un altro nome per il file del codice.\n");
    return 1;
  }
  if (const int e = run.file3.open(nome); e != 0) {
    messaggio_codice(run, 1, "creare", nome, e);
    return 1;
  }
  return std::nullopt;
}

std::optional<int> apri_file(Run& run) {
  const std::string& nome1 = run.argomenti[0];
  const std::string& nome2 = run.argomenti[1];
  if (const int e = run.primo.open(nome1); e != 0) {
    messaggio_apertura(run, "il primo file", nome1, e);
    return 1;
  }
  // The search also fills filedes2, whose size grandezzeuguali reads later, so opening the file
  // alone would not be enough.
  if (!findfirst(nome2, run.filedes2, kSoloFile)) {
    messaggio(run, kErroreSecondo, kNonEsiste);
    run.primo.close();
    return 1;
  }
  if (const int e = run.secondo.open(nome2); e != 0) {
    messaggio_apertura(run, "il secondo file", nome2, e);
    run.primo.close();
    return 1;
  }
  if (run.salva) return apri_codice(run);
  return std::nullopt;
}

std::string riga_grandezza(const std::string& nome, std::uint64_t grandezza) {
  return "\n  '" + nome + "' -> " + std::to_string(grandezza) + " Byte\n";
}

}  // namespace

bool grandezzeuguali(Run& run) {
  if (run.filedes1.grandezza != run.filedes2.grandezza) {
    run.schermo.console_write("\nI file hanno grandezze diverse!\n\n");
    run.schermo.console_write(riga_grandezza(run.percorso1, run.filedes1.grandezza));
    run.schermo.console_write(riga_grandezza(run.percorso2, run.filedes2.grandezza));
    return false;
  }
  // The sizes are equal by now, so testing the first covers both. Positions count from 1, so the
  // last byte's position is the size itself and a file of exactly kPosizioneMassima bytes still
  // passes.
  if (run.filedes1.grandezza > kPosizioneMassima) {
    messaggio(run, "Il primo file \x8A troppo grande per il codice di correzione.\n",
              "Il codice arriva al massimo a " + std::to_string(kPosizioneMassima) + " byte.\n");
    return false;
  }
  return true;
}

bool domanda_stampa(Run& run) {
  // Cleared so that a key left from earlier cannot answer the question.
  run.stato.tasto = 0;
  while (run.stato.tasto != kInvio && run.stato.tasto != kEsc) {
    int codice = run.console.getch();
    if (codice == kFineInput) return false;
    // A zero announces an extended key, such as an arrow, whose second code follows. Input can end
    // between the two, hence the second check.
    if (codice == 0) codice = run.console.getch();
    if (codice == kFineInput) return false;
    run.stato.tasto = codice;
  }
  return run.stato.tasto == kInvio;
}

std::optional<int> avvio(Run& run) {
  run.stato = StatoRun{};
  puliscischermo(run.schermo);

  const std::size_t n = run.argomenti.size();
  if (n < 2) {
    messaggio(run, kNonMiHaiDetto);
    return 1;
  }
  if (n == 2) {
    locpr(run.schermo, 3, 1, kMancaNome, kAttrMessaggio);
    locpr(run.schermo, 3, 2, kLoStampo, kAttrMessaggio);
    run.schermo.console_write("\n");
    // Asked before any file is opened, so a refusal leaves nothing to close.
    if (!domanda_stampa(run)) return 1;
    puliscischermo(run.schermo);
  }
  run.salva = n == 3;

  const std::string& nome1 = run.argomenti[0];
  if (findfirst(nome1, run.filedes1, kSoloFile)) {
    if (auto fine = apri_file(run)) return fine;
    // Set only after the opens, whose messages take the names from the arguments; the size report
    // needs them. In directory mode primacoppia sets up the pair instead.
    run.percorso1 = nome1;
    run.percorso2 = run.argomenti[1];
  } else if (findfirst(nome1, run.filedes1, kAncheCartelle)) {
    run.stato.cartella = true;
    if (primacoppia(run) != 0) return 1;
  } else {
    messaggio(run, kErrorePrimo, kNonEsiste);
    return 1;
  }

  if (!grandezzeuguali(run)) return 1;
  return std::nullopt;
}

}  // namespace pelvaro
