#include "applica/applica.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "applica/annullamento.h"
#include "applica/flusso_codice.h"
#include "applica/impronta.h"
#include "applica/lettore_bersaglio.h"
#include "applica/messaggi.h"
#include "applica/scrittore.h"
#include "platform/cp437.h"
#include "platform/esito.h"
#include "platform/files.h"
#include "platform/lingua.h"
#include "platform/name_glyphs.h"
#include "platform/target_file.h"

namespace pelvaro {
namespace {

// The code file is no longer the one checked: the next run checks it anew.
constexpr std::string_view kCambiatoDopo = da_tradurre(
    "il file \x8A cambiato dopo il controllo: lo stesso comando ripetuto lo controlla di nuovo");
constexpr std::string_view kCambiatoDurante = da_tradurre(
    "il file \x8A cambiato durante il controllo: lo stesso comando ripetuto lo controlla di nuovo");

// Reports why a code file could not be read to its end.
void segnala_flusso(const std::string& nome, const FlussoCodice& flusso) {
  if (flusso.cambiato()) {
    segnala(nome, tr(kCambiatoDopo));
  } else if (flusso.errore()) {
    segnala(nome, tr("lettura non riuscita: ") + motivo(flusso.errore()));
  } else if (flusso.guasto()) {
    segnala_guasto(nome, *flusso.guasto());
  }
}

// What becomes of the undo code.
enum class Annullo {
  nessuno,      // none asked for
  da_scrivere,  // written from the target before the first write
  esistente,    // there already: it holds the target's bytes from before
};

// How far a run got: what to say when it ends for want of memory.
enum class Fase { controllo, scrittura };

class Applicazione {
 public:
  Applicazione(const Comando& comando, FileSystem& file_system, const Vincoli& vincoli, Fase& fase)
      : fase_(fase),
        vincoli_(vincoli),
        verifica_(comando.azione == Azione::verifica),
        guaio_(stato_uscita::guaio(verifica_)),
        nome_codice_(comando.codice),
        nome_bersaglio_(comando.bersaglio),
        nome_annullo_(comando.annulla),
        subito_(comando.subito),
        dispositivo_(comando.dispositivo),
        file_system_(file_system),
        controllo_(file_system),
        esistente_(file_system),
        bersaglio_(file_system),
        annullamento_(file_system) {}

  int esegui() {
    for (const auto passo : {&Applicazione::apri, &Applicazione::apri_annullo, &Applicazione::controlla,
                             &Applicazione::resoconto, &Applicazione::estranei, &Applicazione::gia_applicato,
                             &Applicazione::conferma_annullo, &Applicazione::scrivi}) {
      if (const Esito e = (this->*passo)(); !e.continua()) return e.stato();
    }
    return stato_uscita::kFatto;
  }

 private:
  Esito apri() {
    if (const Errore e = controllo_.apri(nome_codice_)) {
      segnala(nome_codice_, motivo(e));
      return Esito::fine(guaio_);
    }
    // A check only reads: a device needs no leave for it.
    if (const Errore e = bersaglio_.open(nome_bersaglio_, !verifica_, verifica_ || dispositivo_)) {
      if (e.causa == Causa::non_ordinario && names_block_device(nome_bersaglio_, file_system_)) {
        segnala(nome_bersaglio_, tr("\x8A un dispositivo a blocchi: per scriverci il codice aggiungi --dispositivo"));
      } else {
        segnala(nome_bersaglio_, motivo(e));
      }
      return Esito::fine(guaio_);
    }
    if (vincoli_.bersaglio && *vincoli_.bersaglio != bersaglio_.identity()) {
      segnala(nome_bersaglio_, tr("non \x8A pi\x97 il file controllato: niente \x8A stato cambiato"));
      return Esito::fine(guaio_);
    }
    if (bersaglio_.identity() == controllo_.identita()) {
      segnala(nome_bersaglio_, tr("\x8A lo stesso file del codice"));
      return Esito::fine(guaio_);
    }
    controllo_.limita(bersaglio_.size());
    if (!verifica_) controllo_.registra_impronte(impronta_);  // for the write pass
    return blocca();
  }

  // The target stays locked until the end of the run: an apply alone, a
  // verifica beside other verifiche, so that no two applies interleave and
  // no count is taken half way through an apply.
  Esito blocca() {
    Errore e = bersaglio_.lock(!verifica_, false);
    if (e == Errore::di_sistema(EWOULDBLOCK)) {
      if (subito_) {
        segnala(nome_bersaglio_, tr("un altro processo lo tiene bloccato: con --subito non aspetto"));
        return Esito::fine(guaio_);
      }
      segnala(nome_bersaglio_, tr("un altro processo lo tiene bloccato: aspetto che lo liberi"));
      e = bersaglio_.lock(!verifica_, true);
    }
    if (!e) return Esito::prosegue();
    if (e == Errore::di_sistema(ENOLCK) || e == Errore::di_sistema(EOPNOTSUPP) || e == Errore::di_sistema(ENOSYS)) {
      // Nothing to wait for where nothing can be locked: said, and the run goes on.
      segnala(nome_bersaglio_, tr("il file system non permette di bloccarlo: nessun altro processo deve cambiarlo "
                               "intanto"));
      return Esito::prosegue();
    }
    segnala(nome_bersaglio_, tr("blocco non riuscito: ") + motivo(e));
    return Esito::fine(guaio_);
  }

  Esito apri_annullo() {
    if (nome_annullo_.empty()) return Esito::prosegue();
    const std::optional<FileIdentity> trovata = identity_of(nome_annullo_, file_system_);
    if (!trovata) {
      annullo_ = Annullo::da_scrivere;
      if (const Errore e = annullamento_.apri(nome_annullo_)) {
        segnala(nome_annullo_, tr("creazione non riuscita: ") + motivo(e));
        return Esito::presto();
      }
      return Esito::prosegue();
    }
    const FileIdentity id = *trovata;
    if (id == controllo_.identita() || id == bersaglio_.identity()) {
      segnala(nome_annullo_, id == controllo_.identita() ? tr("\x8A lo stesso file del codice")
                                                         : tr("\x8A lo stesso file del bersaglio"));
      return Esito::presto();
    }
    annullo_ = Annullo::esistente;
    if (const Errore e = esistente_.apri(nome_annullo_)) {
      segnala(nome_annullo_, motivo(e));
      return Esito::presto();
    }
    esistente_.limita(bersaglio_.size());
    return Esito::prosegue();
  }

  // The whole code is checked and the target read at its positions; the
  // undo code is written, or the one there already compared. Nothing
  // reaches the target.
  Esito controlla() {
    LettoreBersaglio lettore(bersaglio_);
    std::vector<Lettura> letture;
    Errore e;
    bool corrisponde = true;
    while (const auto c = controllo_.prossima()) {
      if ((e = lettore.aggiungi(*c, letture))) break;
      if (!(corrisponde = conta(letture))) break;
    }
    if (!e && corrisponde && controllo_.integro()) {
      e = lettore.svuota(letture);
      if (!e) corrisponde = conta(letture);
    }
    if (e) {
      segnala(nome_bersaglio_, tr("lettura non riuscita: ") + motivo(e));
      return Esito::fine(guaio_);
    }
    // Read while it was being written, the code may be part one file and
    // part another: neither counted nor applied.
    if (const Errore c = controllo_.controlla_invariato()) {
      segnala(nome_codice_, c.causa == Causa::cambiato ? tr(kCambiatoDurante) : tr("lettura non riuscita: ") + motivo(c));
      return Esito::fine(guaio_);
    }
    if (corrisponde && !controllo_.integro()) {
      segnala_flusso(nome_codice_, controllo_);
      return Esito::fine(guaio_);
    }
    if (annullo_ == Annullo::esistente && corrisponde) {
      corrisponde = !esistente_.prossima() && esistente_.integro();
    }
    if (!corrisponde) {
      if (esistente_.errore()) {
        segnala_flusso(nome_annullo_, esistente_);
      } else {
        segnala(nome_annullo_, tr("esiste gi\x85 e non \x8A il codice di annullamento di questo codice: "
                               "non lo sovrascrivo"));
      }
      return Esito::presto();
    }
    return Esito::prosegue();
  }

  // Sorts out what the target holds at each position read; false when the
  // undo code there already does not have the same positions.
  bool conta(std::vector<Lettura>& letture) {
    for (const Lettura& l : letture) {
      const bool presente = l.attuale == l.correzione.valore;
      if (annullo_ == Annullo::esistente) {
        const auto prima = esistente_.prossima();
        if (!prima || prima->posizione != l.correzione.posizione) return false;
        if (!presente && l.attuale != prima->valore) ++estranei_;
      } else if (annullo_ == Annullo::da_scrivere) {
        annullamento_.aggiungi({l.correzione.posizione, l.attuale});
      }
      ++(presente ? presenti_ : mancanti_);
    }
    letture.clear();
    return true;
  }

  // --verifica ends here, with its count.
  Esito resoconto() {
    if (!verifica_) return Esito::prosegue();
    const std::string conto =
        std::to_string(presenti_) + tr(" record gi\x85 presenti, ") + std::to_string(mancanti_) + tr(" da applicare");
    std::printf("%s: %s\n", name_with_control_glyphs(nome_bersaglio_).c_str(), cp437_text_utf8(conto).c_str());
    if (std::fflush(stdout) != 0) return Esito::fine(stato_uscita::kGuaio);
    return Esito::fine(mancanti_ == 0 ? stato_uscita::kUguali : stato_uscita::kDiversi);
  }

  // An undo code there already fits this target only if every position
  // holds either the code's byte or its own.
  Esito estranei() {
    if (estranei_ == 0) return Esito::prosegue();
    segnala(nome_bersaglio_, "in " + std::to_string(estranei_) + (estranei_ == 1 ? tr(" posizione") : tr(" posizioni")) +
                                 tr(" non ha n\x82 il byte del codice n\x82 quello del codice di annullamento: non "
                                 "\x8A il file da cui fu scritto; niente \x8A stato cambiato"));
    return Esito::presto();
  }

  // Nothing to write: said so, and the run ends.
  Esito gia_applicato() {
    if (presenti_ == 0 || mancanti_ > 0) return Esito::prosegue();
    // A run stopped after its last write may not have synced it.
    if (const Errore e = bersaglio_.sync()) {
      segnala(nome_bersaglio_, tr("scrittura non riuscita: ") + motivo(e));
      return Esito::presto();
    }
    std::string testo = tr("il codice \x8A gi\x85 applicato: niente da scrivere");
    if (annullo_ == Annullo::da_scrivere) testo += tr("; il codice di annullamento non \x8A stato creato");
    std::printf("%s: %s\n", name_with_control_glyphs(nome_bersaglio_).c_str(), cp437_text_utf8(testo).c_str());
    return std::fflush(stdout) == 0 ? Esito::fatto() : Esito::presto();
  }

  // The undo code takes its name, on the disk, before the first write.
  Esito conferma_annullo() {
    if (annullo_ == Annullo::da_scrivere) {
      if (const Errore e = annullamento_.conferma()) {
        segnala(nome_annullo_, e == Errore::di_sistema(EEXIST) ? tr("esiste gi\x85: non lo sovrascrivo")
                                                                : tr("scrittura non riuscita: ") + motivo(e));
        // Past the limit on file size (ulimit -f), as on a full disk, the
        // same command does it all once the cause is gone.
        segnala(nome_bersaglio_, e == Errore::di_sistema(EFBIG)
                                     ? tr("niente \x8A stato cambiato: lo stesso comando ripetuto, rimossa la causa "
                                       "dell'errore, applica il codice")
                                     : tr("niente \x8A stato cambiato"));
        return Esito::presto();
      }
    } else if (annullo_ == Annullo::esistente) {
      const std::string testo = tr("esiste gi\x85 e ha i byte di prima: completo l'applicazione (") +
                                std::to_string(mancanti_) + tr(" record da applicare)");
      std::printf("%s: %s\n", name_with_control_glyphs(nome_annullo_).c_str(), cp437_text_utf8(testo).c_str());
      std::fflush(stdout);
    }
    return Esito::prosegue();
  }

  // A second pass over the code file, opened afresh: it must still be the
  // one just checked, and it is checked again as it is applied. Each piece
  // must have the digest the check gave it before any of its records is
  // written, so what is applied is what was checked, byte for byte.
  Esito scrivi() {
    if (vincoli_.prima_di_scrivere && !vincoli_.prima_di_scrivere()) {
      segnala(nome_bersaglio_, tr("niente \x8A stato cambiato"));
      return Esito::presto();
    }
    FlussoCodice ancora(file_system_, bersaglio_.size());
    if (const Errore e = ancora.apri(nome_codice_)) {
      segnala(nome_codice_, motivo(e));
      return interrotta_prima();
    }
    if (ancora.identita() != controllo_.identita() || ancora.grandezza() != controllo_.byte_letti()) {
      segnala(nome_codice_, tr(kCambiatoDopo));
      return codice_cambiato(false);
    }
    ancora.esigi_impronte(impronta_, controllo_.impronte());
    controllo_.chiudi();
    esistente_.chiudi();
    Scrittore scrittore(bersaglio_);
    fase_ = Fase::scrittura;
    Errore e;
    while (const auto c = ancora.prossima()) {
      if ((e = scrittore.aggiungi(*c))) break;
    }
    const bool letto = !e && ancora.integro();
    // What was written before the change is kept, and synced: the runs
    // still pending are not written.
    const bool cambiato = !e && ancora.cambiato();
    if (!e && !letto) segnala_flusso(nome_codice_, ancora);
    if (!e && letto) e = scrittore.svuota();
    // A failure so far stopped the writes half way; after this one comes
    // from the sync or the close, with every write in the file.
    const bool a_meta = static_cast<bool>(e);
    if (!e && (letto || cambiato)) e = bersaglio_.sync();
    const Errore chiusura = bersaglio_.close();
    if (!e) e = chiusura;
    if (e) {
      segnala(nome_bersaglio_, tr("scrittura non riuscita: ") + motivo(e));
      return scrittura_interrotta(e, !scrittore.cominciato()      ? Cambiato::niente
                                     : a_meta && scrittore.scritto() ? Cambiato::in_parte
                                                                     : Cambiato::forse);
    }
    if (cambiato) return codice_cambiato(scrittore.cominciato());
    if (!letto) {
      segnala(nome_bersaglio_, tr("applicazione interrotta: il file pu\x95 essere corretto solo in parte"));
      return interrotta();
    }
    return Esito::prosegue();
  }

  // The code changed after its check, before or after some of it was
  // written. A rerun would refuse the undo code, which has the positions
  // of the code as it was; it still gives back the file of before.
  Esito codice_cambiato(bool cominciato) {
    if (!cominciato) {
      segnala(nome_bersaglio_, tr("niente \x8A stato cambiato"));
      return Esito::presto();
    }
    segnala(nome_bersaglio_, tr("il file \x8A stato corretto solo in parte: i record del codice cambiato non sono "
                             "stati applicati"));
    if (annullo_ != Annullo::nessuno) {
      std::fprintf(stderr, "%s%s %s %s\n", cp437_text_utf8(tr("Per tornare al file di prima: ")).c_str(), kNome,
                   name_with_control_glyphs(nome_annullo_).c_str(), name_with_control_glyphs(nome_bersaglio_).c_str());
    }
    return Esito::presto();
  }

  // Stopped before the first write: with an undo code, it is there.
  Esito interrotta_prima() {
    if (annullo_ != Annullo::nessuno) segnala(nome_bersaglio_, tr("niente \x8A stato cambiato"));
    return Esito::presto();
  }

  // How much of the code reached the target when a write or the sync failed.
  enum class Cambiato { niente, in_parte, forse };

  // A rerun of the same command checks the target again, finds the records
  // written already and writes the rest: say so.
  Esito scrittura_interrotta(const Errore& e, Cambiato cambiato) {
    if (annullo_ != Annullo::nessuno) return interrotta();
    if (cambiato == Cambiato::niente) {
      segnala(nome_bersaglio_, tr("niente \x8A stato cambiato"));
      return Esito::presto();
    }
    const bool spazio = e == Errore::di_sistema(ENOSPC) || e == Errore::di_sistema(EDQUOT);
    segnala(nome_bersaglio_, std::string(cambiato == Cambiato::in_parte ? tr("il file \x8A stato corretto")
                                                                        : tr("il file pu\x95 essere stato corretto")) +
                                 tr(" solo in parte: ") +
                                 (spazio ? tr("quando sul disco ci sar\x85 spazio, lo stesso comando ripetuto")
                                         : tr("lo stesso comando ripetuto, rimossa la causa dell'errore,")) +
                                 tr(" completa la correzione"));
    return Esito::presto();
  }

  // Stopped half way: how to go on.
  Esito interrotta() {
    if (annullo_ != Annullo::nessuno) {
      std::fprintf(stderr, "%s%s %s %s\n",
                   cp437_text_utf8(tr("Per finire, ripetere lo stesso comando; per tornare al file di prima: ")).c_str(),
                   kNome, name_with_control_glyphs(nome_annullo_).c_str(),
                   name_with_control_glyphs(nome_bersaglio_).c_str());
    }
    return Esito::presto();
  }

  Fase& fase_;
  const Vincoli& vincoli_;
  const bool verifica_;
  const int guaio_;  // the exit status for trouble
  const std::string& nome_codice_;
  const std::string& nome_bersaglio_;
  const std::string& nome_annullo_;
  const bool subito_;
  const bool dispositivo_;  // the target may be a block device
  FileSystem& file_system_;
  const Impronta impronta_;
  Annullo annullo_ = Annullo::nessuno;
  FlussoCodice controllo_;
  FlussoCodice esistente_;
  TargetFile bersaglio_;
  Annullamento annullamento_;
  std::uint64_t presenti_ = 0;  // positions that hold the code's byte
  std::uint64_t mancanti_ = 0;  // positions that do not
  std::uint64_t estranei_ = 0;  // neither the code's byte nor the one from before
};

}  // namespace

int applica(const Comando& comando, FileSystem& file_system, const Vincoli& vincoli) {
  Fase fase = Fase::controllo;
  try {
    return Applicazione(comando, file_system, vincoli, fase).esegui();
  } catch (const std::bad_alloc&) {
    // Said once the run's buffers are given back, so that the message
    // itself finds room. Until the write pass nothing reached the target;
    // an undo code not yet named was discarded with the run.
    std::fprintf(stderr, "%s: %s\n", kNome, tr("memoria insufficiente").c_str());
    if (comando.azione == Azione::verifica) return stato_uscita::kGuaio;
    if (fase == Fase::controllo) {
      segnala(comando.bersaglio, tr("niente \x8A stato cambiato"));
    } else if (comando.annulla.empty()) {
      segnala(comando.bersaglio, tr("il file pu\x95 essere stato corretto solo in parte: lo stesso comando ripetuto, "
                                 "rimossa la causa dell'errore, completa la correzione"));
    } else {
      std::fprintf(stderr, "%s%s %s %s\n",
                   cp437_text_utf8(tr("Per finire, ripetere lo stesso comando; per tornare al file di prima: ")).c_str(),
                   kNome, name_with_control_glyphs(comando.annulla).c_str(),
                   name_with_control_glyphs(comando.bersaglio).c_str());
    }
    return stato_uscita::kPresto;
  }
}

}  // namespace pelvaro
