#include "pelvaro/pelvaro.h"

#include <new>

#include "pelvaro/avvio.h"
#include "pelvaro/cartella.h"
#include "pelvaro/fine.h"
#include "pelvaro/messaggi.h"
#include "pelvaro/progresso.h"
#include "platform/lingua.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

// Both files once more, as the pair's comparison ends: a change that no
// read could see (bytes already read rewritten, a file cut or grown where
// it had been read already, or since the directory search gave its size)
// makes the comparison void.
std::optional<ErroreConfronto> cambiati(const Esecuzione& es) {
  // Compared ahead, and both files looked at once more just before this
  // pair began: there is nothing left to see.
  if (es.cartelle.nota_uguale) return std::nullopt;
  const std::uint64_t grandezza1 = es.grandezza_attesa(QualeFile::primo);
  const std::uint64_t grandezza2 = es.grandezza_attesa(QualeFile::secondo);
  if (es.primo.size() != grandezza1) return ErroreConfronto{QualeFile::primo, Errore{Causa::cambiato}};
  if (es.secondo.size() != grandezza2) return ErroreConfronto{QualeFile::secondo, Errore{Causa::cambiato}};
  if (const Errore e = es.primo.check_unchanged()) return ErroreConfronto{QualeFile::primo, e};
  if (const Errore e = es.secondo.check_unchanged()) return ErroreConfronto{QualeFile::secondo, e};
  return std::nullopt;
}

Esito esegui_coppie(Esecuzione& es, Motore motore) {
  if (const Esito e = avvio(es); !e.continua()) return e;
  disegnaschermo(es);
  imposta_passo(es);
  Confronto confronto(es);
  for (;;) {
    if (es.stato.cartella) {
      if (const Esito e = crea_codice_coppia(es); !e.continua()) return e;
    }
    confronto.inizia(es.cartelle.nota_uguale);
    std::optional<ErroreConfronto> errore = motore(confronto);
    if (!errore) errore = cambiati(es);
    if (errore) return errore_confronto(es, *errore);
    if (es.stato.senza_risposta) return fine_senza_risposta(es);
    if (!es.stato.cartella) break;
    ++es.cartelle.coppie;
    if (static_cast<std::uint64_t>(es.stato.posizione) == es.filedes1.grandezza) {
      ++es.cartelle.coppie_intere;
    } else if (es.codice.codattuale == kRecordTabella) {
      es.cartelle.fermate_a_30.push_back(es.filedes1.nome);
    }
    if (const Esito e = chiudicoppia(es); !e.continua()) return e;
    if (!altra_coppia(es)) break;
    if (const Esito e = prossimacoppia(es); !e.continua()) return e;
  }
  return fine_esecuzione(es);
}

}  // namespace

int esegui(const std::vector<std::string>& argomenti, Console& console, const Opzioni& opzioni,
           FileSystem& file_system, Motore motore) {
  Esecuzione es(console, file_system, argomenti, opzioni);
  Esito esito = Esito::presto();
  try {
    esito = esegui_coppie(es, motore);
  } catch (const std::bad_alloc&) {
    // What failed was large (the readers' buffers, a directory's names), and
    // it is gone with the unwinding: there is room for the message.
    esito = memoria_esaurita(es);
  }
  const int stato = esito.stato();
  if (!opzioni.esito) return stato;
  // The --esito mapping, in this one place: what the final report said, or
  // an early end at two sizes that differ.
  if (esito.diversi()) return stato_uscita::kDiversi;
  if (stato != stato_uscita::kFatto) return stato_uscita::kGuaio;
  switch (es.risultato) {
    case Risultato::uguali: return stato_uscita::kUguali;
    case Risultato::diversi: return stato_uscita::kDiversi;
    case Risultato::interrotto: return stato_uscita::kGuaio;
  }
  return stato_uscita::kGuaio;
}

int esegui(const std::vector<std::string>& argomenti, Console& console, const Opzioni& opzioni, Motore motore) {
  return esegui(argomenti, console, opzioni, real_file_system(), motore);
}

int esegui(const std::vector<std::string>& argomenti, Console& console, Motore motore) {
  return esegui(argomenti, console, Opzioni{}, real_file_system(), motore);
}

void risposta_illeggibile(const ResponseFileError& errore, Console& console) {
  Esecuzione es(console, real_file_system(), {});
  puliscischermo(es.schermo);
  const std::string motivo = errore.errore.causa == Causa::troppo_grande
                                 ? tr("Motivo: supera il limite di ") + std::to_string(kMaxResponseFile >> 20) + " MiB.\n"
                                 : con_motivo(errore.errore);
  messaggio_nome_a(es, cella::kMessaggio, tr("Impossibile leggere il file di risposta '"), errore.path, "'.\n", motivo, kCiano);
}

}  // namespace pelvaro
