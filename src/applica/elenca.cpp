#include "applica/elenca.h"

#include <cstdio>

#include "applica/flusso_codice.h"
#include "applica/messaggi.h"
#include "platform/esito.h"
#include "platform/cp437.h"
#include "platform/lingua.h"

namespace pelvaro {

int elenca(const std::string& nome, FileSystem& file_system, bool uscita_chiusa) {
  if (uscita_chiusa) {
    std::fprintf(stderr, "%s: %s\n", kNome,
                 cp437_text_utf8(tr("scrittura dell'elenco non riuscita: lo standard output \x8A chiuso")).c_str());
    return stato_uscita::kPresto;
  }
  FlussoCodice flusso(file_system);
  if (const Errore e = flusso.apri(nome)) {
    segnala(nome, motivo(e));
    return stato_uscita::kPresto;
  }
  std::string riga;
  bool scritto = true;
  while (const auto c = flusso.prossima()) {
    riga = std::to_string(c->posizione);
    riga += ' ';
    riga += std::to_string(c->valore);
    riga += '\n';
    if (std::fwrite(riga.data(), 1, riga.size(), stdout) != riga.size()) {
      scritto = false;
      break;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !scritto) {
    std::fprintf(stderr, "%s: %s\n", kNome, tr("scrittura dell'elenco non riuscita").c_str());
    return stato_uscita::kPresto;
  }
  if (flusso.errore()) {
    segnala(nome, tr("lettura non riuscita: ") + motivo(flusso.errore()));
    return stato_uscita::kPresto;
  }
  if (flusso.guasto()) {
    segnala_guasto(nome, *flusso.guasto());
    return stato_uscita::kPresto;
  }
  return stato_uscita::kFatto;
}

}  // namespace pelvaro
