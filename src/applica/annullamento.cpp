#include "applica/annullamento.h"

#include "code/blocco.h"
#include "code/salvafile.h"

namespace pelvaro {

Errore Annullamento::apri(const std::string& nome, CommittedFile::Holding holding) {
  azzeracodice(tabella_);
  return file_.open(nome, holding);
}

void Annullamento::aggiungi(const Correzione& record) {
  converti(tabella_, static_cast<std::int64_t>(record.posizione), record.valore, tabella_.codattuale);
  if (++tabella_.codattuale == kRecordTabella) {
    const auto dati = blocco(tabella_);
    file_.write(dati.data(), dati.size());
    azzeracodice(tabella_);
  }
}

Errore Annullamento::conferma() {
  const auto dati = blocco(tabella_);
  file_.write(dati.data(), dati.size());
  file_.write(&kByteFine, 1);
  azzeracodice(tabella_);
  return file_.commit();
}

}  // namespace pelvaro
