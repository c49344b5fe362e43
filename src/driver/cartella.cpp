#include "driver/cartella.h"

#include <cerrno>

#include "code/scrivi_codice.h"
#include "driver/avvio.h"
#include "driver/messaggi.h"
#include "driver/progresso.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kPrimaVuota = "Probabilmente la prima directory \x8A vuota.\n";
constexpr std::string_view kSecondaVuota = "Probabilmente la seconda directory \x8A vuota.\n";

std::string unisci(const std::string& cartella, const std::string& nome) {
  if (!cartella.empty() && cartella.back() == '/') return cartella + nome;
  return cartella + "/" + nome;
}

void percorsi(Run& run) {
  run.percorso1 = unisci(run.cartella1, run.filedes1.nome);
  run.percorso2 = unisci(run.cartella2, run.filedes1.nome);
}

// Why a code file name cannot be taken: nothing when it can.
std::string_view occupato(const Run& run, const std::string& nome) {
  if (run.nomi_codice.count(nome) != 0) return "era gi\x85 usato";
  IdentitaFile id;
  if (!identity_of(nome, id)) return {};
  // A code file must never take the place of a file being compared.
  for (const std::string* cartella : {&run.cartella1, &run.cartella2}) {
    IdentitaFile altro;
    if (identity_of(unisci(*cartella, nome), altro) && altro == id) return "\x8A in una delle directory";
  }
  return {};
}

// The code file name taken, and the notice when it is not the usual one.
int preso(Run& run, const std::string& nome, const std::string& base, std::string_view perche, int errore) {
  run.nome_codice = nome;
  if (errore == 0 && nome != base) {
    std::string avviso = "'" + run.filedes1.nome;
    avviso += "' in '" + nome + "' ('" + base + "' ";
    avviso += perche;
    avviso += ")";
    run.collisioni.push_back(std::move(avviso));
  }
  return errore;
}

// Creates the pair's code file under the first free name: 0, or the error.
int crea_codice(Run& run) {
  const std::string& voce = run.filedes1.nome;
  const std::string base = nomecodice(voce);
  std::string nome = base;
  std::string_view perche;
  for (int n = 1;; ++n) {
    if (run.nomi_codice.count(nome) == 0) {
      // A name nobody holds needs no checks; one that exists needs them.
      const int e = run.file3.open(nome, true);
      if (e != EEXIST) return preso(run, nome, base, perche, e);
    }
    const std::string_view qui = occupato(run, nome);
    if (qui.empty()) return preso(run, nome, base, perche, run.file3.open(nome));
    if (n == 1) perche = qui;
    nome = n == 1 ? voce + ".ccc" : voce + "~" + std::to_string(n) + ".ccc";
  }
}

bool apri_coppia(Run& run) {
  if (const int e = run.primo.open(run.percorso1); e != 0) {
    messaggio_apertura(run, "il file", run.percorso1, e);
    return false;
  }
  if (const int e = run.secondo.open(run.percorso2); e != 0) {
    messaggio_apertura(run, "il file", run.percorso2, e);
    return false;
  }
  return true;
}

bool cerca_secondo(Run& run) {
  if (findfirst(run.percorso2, run.filedes2, kSoloFile)) return true;
  messaggio(run, kSecondaVuota);
  return false;
}

}  // namespace

std::string nomecodice(const std::string& voce) {
  const auto punto = voce.find('.');
  if (punto == std::string::npos) return voce + ".ccc";
  return voce.substr(0, punto + 1) + "ccc";
}

int primacoppia(Run& run) {
  run.cartella1 = run.argomenti[0];
  run.cartella2 = run.argomenti[1];
  if (!findfirst(unisci(run.cartella1, "*.*"), run.filedes1, kSoloFile)) {
    messaggio(run, kPrimaVuota);
    return 1;
  }
  percorsi(run);
  if (!cerca_secondo(run)) return 1;
  return apri_coppia(run) ? 0 : 1;
}

bool apricodicecoppia(Run& run) {
  const int e = crea_codice(run);
  run.nomi_codice.insert(run.nome_codice);
  if (e != 0) {
    messaggio_codice(run, 9, "creare", run.nome_codice, e);
    return false;
  }
  return true;
}

bool chiudicoppia(Run& run) {
  StatoRun& st = run.stato;
  st.fermo = false;
  st.letto = true;
  st.posizione = 0;
  st.ultimapct = 0;
  st.ultimapos = 0;
  ridisegnatraccia(run);
  // The finished pair's figures must not stand beside the next pair's.
  for (int c = 25; c < kColonne; ++c) locpr(run.schermo, c, 6, " \n", kAttrMessaggio);
  for (int c = 3; c < kColonne; ++c) locpr(run.schermo, c, 7, " \n", kAttrMessaggio);

  salvafile(run.codice, run.file3);
  const int e = run.file3.close();
  azzeracodice(run.codice);
  run.totale_diff += st.numdiff;
  st.numdiff = 0;
  st.ultimadiff = 0;
  st.scritta_diff = false;
  if (e != 0) {
    messaggio_codice(run, 9, "scrivere", run.nome_codice, e);
    return false;
  }
  return true;
}

Prossima prossimacoppia(Run& run) {
  if (!findnext(run.filedes1)) return Prossima::Finito;
  run.primo.close();
  run.secondo.close();
  percorsi(run);
  if (!cerca_secondo(run)) return Prossima::Errore;
  if (!grandezzeuguali(run)) return Prossima::Errore;
  if (!apri_coppia(run)) return Prossima::Errore;
  impostapasso(run);
  return Prossima::Pronta;
}

}  // namespace pelvaro
