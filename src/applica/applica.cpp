#include "applica/applica.h"

#include "applica/errore_di.h"
#include "applica/flusso_codice.h"
#include "applica/messaggi.h"
#include "applica/scrittore.h"
#include "platform/esito.h"
#include "platform/target_file.h"

namespace pelvaro {
namespace {

// Reports why the code file could not be read to its end.
void segnala_flusso(const std::string& nome, const FlussoCodice& flusso) {
  if (flusso.errore()) {
    segnala(nome, "lettura non riuscita: " + motivo(flusso.errore()));
  } else if (flusso.guasto()) {
    segnala_guasto(nome, *flusso.guasto());
  }
}

class Applicazione {
 public:
  Applicazione(const std::string& codice, const std::string& bersaglio)
      : nome_codice_(codice), nome_bersaglio_(bersaglio) {}

  int esegui() {
    for (const auto passo : {&Applicazione::apri, &Applicazione::controlla, &Applicazione::scrivi}) {
      if (const Esito e = (this->*passo)(); !e.continua()) return e.stato();
    }
    return 0;
  }

 private:
  Esito apri() {
    if (const Errore e = controllo_.apri(nome_codice_)) {
      segnala(nome_codice_, motivo(e));
      return Esito::fine(1);
    }
    if (const Errore e = errore_di(bersaglio_.open(nome_bersaglio_))) {
      segnala(nome_bersaglio_, motivo(e));
      return Esito::fine(1);
    }
    if (bersaglio_.identity() == controllo_.identity()) {
      segnala(nome_bersaglio_, "\x8A lo stesso file del codice");
      return Esito::fine(1);
    }
    controllo_.limita(bersaglio_.size());
    return Esito::prosegue();
  }

  // The whole code is checked; nothing is written.
  Esito controlla() {
    while (controllo_.prossima()) {
    }
    if (!controllo_.integro()) {
      segnala_flusso(nome_codice_, controllo_);
      return Esito::fine(1);
    }
    return Esito::prosegue();
  }

  // A second pass over the same file, opened afresh: it must still be the
  // one just checked, and it is checked again as it is applied.
  Esito scrivi() {
    FlussoCodice ancora(bersaglio_.size());
    if (const Errore e = ancora.apri(nome_codice_)) {
      segnala(nome_codice_, motivo(e));
      return Esito::fine(1);
    }
    if (ancora.identity() != controllo_.identity() || ancora.size() != controllo_.byte_letti()) {
      segnala(nome_codice_, motivo(Errore{Causa::cambiato, 0}));
      return Esito::fine(1);
    }
    controllo_.chiudi();
    Scrittore scrittore(bersaglio_);
    Errore e;
    while (const auto c = ancora.prossima()) {
      if ((e = scrittore.aggiungi(*c))) break;
    }
    const bool letto = !e && ancora.integro();
    if (!e && !letto) segnala_flusso(nome_codice_, ancora);
    if (!e && letto) e = scrittore.svuota();
    if (!e && letto) e = errore_di(bersaglio_.sync());
    const Errore chiusura = errore_di(bersaglio_.close());
    if (!e) e = chiusura;
    if (e) {
      segnala(nome_bersaglio_, "scrittura non riuscita: " + motivo(e));
      return Esito::fine(1);
    }
    if (!letto) {
      segnala(nome_bersaglio_, "applicazione interrotta: il file pu\x95 essere corretto solo in parte");
      return Esito::fine(1);
    }
    return Esito::prosegue();
  }

  const std::string& nome_codice_;
  const std::string& nome_bersaglio_;
  FlussoCodice controllo_;
  TargetFile bersaglio_;
};

}  // namespace

int applica(const std::string& codice, const std::string& bersaglio) {
  return Applicazione(codice, bersaglio).esegui();
}

}  // namespace pelvaro
