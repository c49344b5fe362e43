#include "pelvaro/fine.h"

#include <array>

#include "code/elenco.h"
#include "code/salvafile.h"
#include "pelvaro/messaggi.h"
#include "platform/lingua.h"
#include "pelvaro/progresso.h"
#include "pelvaro/sottocartelle.h"
#include "screen/celle.h"
#include "screen/colori.h"
#include "screen/text_screen.h"

namespace pelvaro {
namespace {

void mostra_codice_cartella(Esecuzione& es) {
  ScreenModel& s = es.schermo;
  const std::array<std::int64_t, 1> quanti{static_cast<std::int64_t>(es.cartelle.nomi_presi.size())};
  locprnum(s, cella::kCodice, tr("Codici salvati nella directory corrente: \x7F file.\n"), kCiano, quanti);
  if (const auto n = es.cartelle.fermate_a_30.size(); n > 0) {
    s.console_write(std::string(tr("\n   Fermati alla differenza 30, il resto non confrontato: ")) + std::to_string(n) + " file.");
    for (const std::string& voce : es.cartelle.fermate_a_30) {
      s.console_write(tr("\n   Codice di '"));
      s.console_write_name(voce);
      s.console_write("'.");
    }
  }
  for (const Collisione& c : es.cartelle.collisioni) {
    s.console_write(tr("\n   Codice di '"));
    s.console_write_name(c.voce);
    s.console_write(tr("' in '"));
    s.console_write_name(c.nome);
    if (c.base.empty()) {
      s.console_write("' (" + std::string(tr(c.perche)) + ").");
      continue;
    }
    s.console_write("' ('");
    s.console_write_name(c.base);
    s.console_write("' " + std::string(tr(c.perche)) + ").");
  }
}

// How far a comparison that Esc cut short got, when it met no difference.
std::string testo_interrotto(const Esecuzione& es) {
  const std::string inizio(tr("Confronto interrotto: nessuna differenza "));
  if (!es.stato.cartella) {
    const auto n = es.stato.posizione;
    return inizio + (n == 1 ? std::string(tr("nel primo byte")) : tr("nei primi ") + std::to_string(n) + std::string(tr(" byte"))) + ".\n";
  }
  const auto n = es.cartelle.coppie_intere;
  const std::string su = std::string(tr(" su ")) + std::to_string(es.cartelle.coppie) + ".\n";
  if (n == 0) return std::string(tr("Confronto interrotto prima della fine del primo file: nessuna differenza.\n"));
  return inizio + (n == 1 ? std::string(tr("nel primo file")) : tr("nei primi ") + std::to_string(n) + std::string(tr(" file"))) + su;
}

bool interrotto(const Esecuzione& es) {
  if (es.stato.cartella) return es.cartelle.coppie_intere < es.cartelle.coppie;
  return static_cast<std::uint64_t>(es.stato.posizione) < es.filedes1.grandezza;
}

// Differences met, but not all of the files compared: what the code covers.
std::string testo_parziale(const Esecuzione& es) {
  if (es.stato.cartella) {
    const auto n = es.cartelle.coppie - es.cartelle.coppie_intere;
    return tr("Codice parziale per ") + std::to_string(n) + std::string(tr(" file su ")) + std::to_string(es.cartelle.coppie) +
           std::string(tr(": il confronto \x8A stato interrotto.\n"));
  }
  // The listing holds 30 records: print mode stops at the 30th difference.
  if (es.codice.codattuale == kRecordTabella) {
    return std::string(tr("Elenco pieno alla differenza 30: il resto dei file non \x8A stato confrontato.\n"));
  }
  const auto n = es.stato.posizione;
  return tr("Confronto interrotto: il codice copre solo ") +
         (n == 1 ? std::string(tr("il primo byte")) : tr("i primi ") + std::to_string(n) + std::string(tr(" byte"))) + ".\n";
}

// Inputs larger than a code can name were compared as far as it can.
std::string testo_oltre_codice() {
  return tr("Il codice arriva solo a ") + std::to_string(kPosizioneMassima) + std::string(tr(" byte: il resto non \x8A confrontato.\n"));
}

// With a stream, inputs of two lengths: the comparison covered the length
// they share, and this line says which is longer.
bool lunghezze_diverse(const Esecuzione& es) {
  return es.lunghezze.flusso && es.lunghezze.primo != es.lunghezze.secondo;
}

std::string riga_lunghezze(const Esecuzione& es) {
  const bool primo = es.lunghezze.primo > es.lunghezze.secondo;
  const std::uint64_t lungo = primo ? es.lunghezze.primo : es.lunghezze.secondo;
  const std::uint64_t corto = primo ? es.lunghezze.secondo : es.lunghezze.primo;
  return std::string(primo ? tr("Il primo file \x8A pi\x97 lungo: ") : tr("Il secondo file \x8A pi\x97 lungo: ")) + std::to_string(lungo) +
         std::string(tr(" contro ")) + std::to_string(corto) + " Byte.";
}

}  // namespace

void scarta_codice(Esecuzione& es) { es.file3.discard(); }

Esito errore_confronto(Esecuzione& es, const ErroreConfronto& errore) {
  const bool primo = errore.file == QualeFile::primo;
  const std::string& nome = primo ? es.percorso1 : es.percorso2;
  const bool primo_file = primo;
  es.primo.close();
  es.secondo.close();
  scarta_codice(es);
  if (errore.errore.causa == Causa::cambiato) {
    messaggio_nome_a(es, cella::kEsito, primo_file ? tr("Il primo file '") : tr("Il secondo file '"), nome,
                     tr("' \x8A cambiato durante il confronto.\n"),
                     tr("Il confronto non vale e il codice non \x8A stato salvato.\n"), kCiano);
  } else {
    messaggio_nome_a(es, cella::kEsito,
                     primo_file ? tr("Errore nella lettura del primo file '") : tr("Errore nella lettura del secondo file '"),
                     nome, "'.\n",
                     con_motivo(errore.errore), kCiano);
  }
  return Esito::presto();
}

namespace {

// An early end during a comparison: the inputs closed, what was written of
// the code thrown away, the reason and what became of the code.
Esito fine_anticipata(Esecuzione& es, std::string_view motivo) {
  es.primo.close();
  es.secondo.close();
  scarta_codice(es);
  std::string seconda = tr("Il confronto non \x8A finito.\n");
  if (es.stato.cartella) {
    seconda = tr("Il confronto non \x8A finito; il codice di questa coppia non \x8A stato salvato.\n");
  } else if (es.salva) {
    seconda = tr("Il confronto non \x8A finito e il codice non \x8A stato salvato.\n");
  }
  messaggio_a(es, cella::kEsito, motivo, seconda, kCiano);
  return Esito::presto();
}

}  // namespace

Esito fine_senza_risposta(Esecuzione& es) {
  return fine_anticipata(es, tr("Non ho potuto leggere la risposta: l'ingresso \x8A finito.\n"));
}

Esito memoria_esaurita(Esecuzione& es) { return fine_anticipata(es, tr("Memoria insufficiente per il confronto.\n")); }

Esito fine_esecuzione(Esecuzione& es) {
  StatoEsecuzione& st = es.stato;
  ScreenModel& s = es.schermo;
  const bool file_codice = es.file3.is_open() && !st.cartella;
  if (file_codice) {
    salvafile(es.codice, es.file3);
    scrivi_fine(es.file3);
  }
  es.primo.close();
  es.secondo.close();
  // Synced before the rename: a code file that says it is whole must be.
  const Errore errore_codice = file_codice ? es.file3.commit(true) : Errore{};

  spazi(s, Tratto{cella::kStima.riga, cella::kStima.colonna, kUltimaColonnaStima}, kCiano);

  const std::int64_t differenze = st.cartella ? es.cartelle.totale_diff : st.numdiff;
  if (st.fermo || differenze != 0) {
    const std::array<std::int64_t, 1> valori{differenze};
    locprnum(s, cella::kEsito, tr("I file sono diversi! Differenze:\x7F\n"), kRosso, valori);
    if (interrotto(es)) {
      locpr(s, cella::kParziale, testo_parziale(es), kCiano);
    } else if (es.lunghezze.oltre_codice) {
      locpr(s, cella::kParziale, testo_oltre_codice(), kCiano);
    }
    if (st.cartella) {
      mostra_codice_cartella(es);
    } else if (es.salva) {
      if (!errore_codice) {
        locpr(s, cella::kCodice, tr("Codice salvato nel file:\n"), kCiano);
        locpr(s, cella::kDopoNomeCodice, " \n", kGrigio);
        s.console_write_name(es.argomenti[2]);
        s.console_write("\n");
      }
    } else {
      locpr(s, cella::kCodice, tr("Codice di correzione:\n"), kCiano);
      cursore(s, cella::kListato);
      s.console_write(elenco(es.codice));
    }
    es.risultato = Risultato::diversi;
  } else if (interrotto(es)) {
    // Equality is never claimed for bytes that were not compared.
    locpr(s, cella::kEsito, testo_interrotto(es), kCiano);
    if (st.cartella) mostra_codice_cartella(es);
    es.risultato = Risultato::interrotto;
  } else if (es.lunghezze.oltre_codice) {
    // Equal as far as the code reaches: nothing said of the rest.
    locpr(s, cella::kEsito, tr("Nessuna differenza nei primi ") + std::to_string(kPosizioneMassima) + std::string(tr(" byte.\n")), kCiano);
    locpr(s, cella::kParziale, testo_oltre_codice(), kCiano);
    es.risultato = Risultato::interrotto;
  } else if (lunghezze_diverse(es)) {
    locpr(s, cella::kEsito, tr("File uguali nella parte comune!\n"), kCiano);
  } else {
    locpr(s, cella::kEsito, tr("File uguali!\n"), kCiano);
    if (st.cartella) mostra_codice_cartella(es);
    es.risultato = Risultato::uguali;
  }
  if (lunghezze_diverse(es)) {
    // On the line below the report, wherever its last text left the cursor.
    s.console_write((s.cursor_col() == 0 ? "   " : "\n   ") + riga_lunghezze(es));
    // Files of two lengths are not equal, whatever their common part holds
    // and wherever the comparison was cut short.
    es.risultato = Risultato::diversi;
  }

  if (errore_codice) {
    scarta_codice(es);
    messaggio_codice(es, cella::kCodice, da_tradurre("scrivere"), es.argomenti[2], errore_codice);
    return Esito::presto();
  }
  if (st.cartella) nota_sottocartelle(es);
  s.console_write("\n");
  return Esito::fatto();
}

}  // namespace pelvaro
