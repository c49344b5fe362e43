/*
 * Builds the undo code in one table kept between calls: apri clears it, aggiungi adds records in
 * order and empties it when the writer asks, and conferma writes the ending and commits the file.
 */
#include "applica/annullamento.h"

#include "code/scrittore_codice.h"

namespace pelvaro {

Errore Annullamento::apri(const std::string& nome, AtomicFile::Holding holding) {
  azzeracodice(tabella_);
  return file_.open_new(nome, holding);
}

void Annullamento::aggiungi(const Correzione& record) {
  ScrittoreCodice scrittore(tabella_);
  ScrittoreCodice::UscitaSu<AtomicFile> uscita(file_);
  if (scrittore.aggiungi(static_cast<std::int64_t>(record.posizione), record.valore)) scrittore.svuota(uscita);
}

Errore Annullamento::conferma() {
  ScrittoreCodice::UscitaSu<AtomicFile> uscita(file_);
  ScrittoreCodice(tabella_).chiudi(uscita);
  return file_.commit(true);
}

}  // namespace pelvaro
