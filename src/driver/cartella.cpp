#include "driver/cartella.h"

#include <cerrno>

#include "code/salvafile.h"
#include "driver/avvio.h"
#include "driver/fine.h"
#include "driver/messaggi.h"
#include "driver/progresso.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

constexpr std::string_view kPrimaVuota = "Probabilmente la prima directory \x8A vuota.\n";
constexpr std::string_view kSecondaVuota = "Probabilmente la seconda directory \x8A vuota.\n";

std::string unisci(const std::string& cartella, const std::string& nome) {
  if (!cartella.empty() && cartella.back() == '/') return cartella + nome;
  return cartella + "/" + nome;
}

void percorsi(Esecuzione& es) {
  es.percorso1 = unisci(es.cartelle.cartella1, es.filedes1.nome);
  es.percorso2 = unisci(es.cartelle.cartella2, es.filedes1.nome);
}

// Why a code file name cannot be taken: nothing when it can.
std::string_view occupato(FileSystem& file_system, const Cartelle& cartelle, const std::string& nome) {
  if (cartelle.nomi_presi.count(nome) != 0) return "era gi\x85 usato";
  const std::optional<FileIdentity> id = identity_of(nome, file_system);
  if (!id) return {};
  // A code file must never take the place of a file being compared.
  for (const std::string* cartella : {&cartelle.cartella1, &cartelle.cartella2}) {
    if (identity_of(unisci(*cartella, nome), file_system) == id) return "\x8A in una delle directory";
  }
  return {};
}

// The code file name taken, and the notice when it is not the usual one.
Errore preso(Esecuzione& es, const std::string& nome, const std::string& base, std::string_view perche,
             const Errore& errore) {
  es.cartelle.nome_corrente = nome;
  if (!errore && nome != base) {
    es.cartelle.collisioni.push_back(Collisione{es.filedes1.nome, nome, base, std::string(perche)});
  }
  return errore;
}

// Creates the pair's code file under the first free name: nothing, or the error.
Errore crea_sotto_nome_libero(Esecuzione& es) {
  const std::string& voce = es.filedes1.nome;
  const std::string base = nome_file_codice(voce);
  std::string nome = base;
  std::string_view perche;
  for (int n = 1;; ++n) {
    if (es.cartelle.nomi_presi.count(nome) == 0) {
      // A name nobody holds needs no checks; one that exists needs them.
      const Errore e = es.file3.open(nome, true);
      if (e != Errore::di_sistema(EEXIST)) return preso(es, nome, base, perche, e);
    }
    const std::string_view qui = occupato(es.file_system, es.cartelle, nome);
    if (qui.empty()) return preso(es, nome, base, perche, es.file3.open(nome));
    if (n == 1) perche = qui;
    nome = n == 1 ? voce + ".ccc" : voce + "~" + std::to_string(n) + ".ccc";
  }
}

Esito apri_ingressi_coppia(Esecuzione& es) {
  if (const Errore e = es.primo.open(es.percorso1)) {
    messaggio_apertura(es, "il file", es.percorso1, e);
    return Esito::fine(1);
  }
  if (const Errore e = es.secondo.open(es.percorso2)) {
    messaggio_apertura(es, "il file", es.percorso2, e);
    return Esito::fine(1);
  }
  return Esito::prosegue();
}

Esito cerca_secondo(Esecuzione& es) {
  if (std::optional<Filedes> secondo = findfirst(es.percorso2, kFilesOnly, es.file_system)) {
    es.filedes2 = std::move(*secondo);
    return Esito::prosegue();
  }
  messaggio(es, kSecondaVuota);
  return Esito::fine(1);
}

}  // namespace

std::string nome_file_codice(const std::string& voce) {
  const auto punto = voce.find('.');
  if (punto == std::string::npos) return voce + ".ccc";
  return voce.substr(0, punto + 1) + "ccc";
}

Esito primacoppia(Esecuzione& es) {
  es.cartelle.cartella1 = es.argomenti[0];
  es.cartelle.cartella2 = es.argomenti[1];
  std::optional<Filedes> primo = findfirst(unisci(es.cartelle.cartella1, "*.*"), kFilesOnly, es.file_system);
  if (!primo) {
    messaggio(es, kPrimaVuota);
    return Esito::fine(1);
  }
  es.filedes1 = std::move(*primo);
  percorsi(es);
  if (const Esito e = cerca_secondo(es); !e.continua()) return e;
  return apri_ingressi_coppia(es);
}

Esito crea_codice_coppia(Esecuzione& es) {
  const Errore e = crea_sotto_nome_libero(es);
  es.cartelle.nomi_presi.insert(es.cartelle.nome_corrente);
  if (e) {
    messaggio_codice(es, 9, "creare", es.cartelle.nome_corrente, e);
    return Esito::fine(1);
  }
  return Esito::prosegue();
}

Esito chiudicoppia(Esecuzione& es) {
  StatoEsecuzione& st = es.stato;
  st.fermo = false;
  st.letto = true;
  st.posizione = 0;
  st.ultimapct = 0;
  // The finished pair's figures must not stand beside the next pair's.
  // Blanked first, so the cursor stays after the percentage, where console
  // output that follows (a size report) expects it.
  spazi(es.schermo, 6, 25, kColumns - 1, kCiano);
  spazi(es.schermo, 7, 3, kColumns - 1, kCiano);
  ridisegna_traccia(es);

  salvafile(es.codice, es.file3);
  const Errore e = es.file3.close();
  azzeracodice(es.codice);
  es.cartelle.totale_diff += st.numdiff;
  st.numdiff = 0;
  st.ultimadiff = 0;
  st.scritta_diff = false;
  if (e) {
    scarta_codice(es);
    messaggio_codice(es, 9, "scrivere", es.cartelle.nome_corrente, e);
    return Esito::fine(1);
  }
  return Esito::prosegue();
}

bool altra_coppia(Esecuzione& es) { return findnext(es.filedes1); }

Esito prossimacoppia(Esecuzione& es) {
  es.primo.close();
  es.secondo.close();
  percorsi(es);
  if (const Esito e = cerca_secondo(es); !e.continua()) return e;
  if (const Esito e = grandezze_uguali(es); !e.continua()) return e;
  if (const Esito e = apri_ingressi_coppia(es); !e.continua()) return e;
  imposta_passo(es);
  return Esito::prosegue();
}

}  // namespace pelvaro
