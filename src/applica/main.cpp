// pelvaro-applica: writes the bytes of a correction code into the file they
// correct, so that the second file of a comparison becomes the first.

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "applica/albero.h"
#include "applica/applica.h"
#include "applica/comando.h"
#include "applica/elenca.h"
#include "applica/messaggi.h"
#include "platform/esito.h"
#include "platform/file_size_signal.h"
#include "platform/file_system.h"
#include "platform/lingua.h"
#include "platform/standard_streams.h"

namespace {

int esegui(const pelvaro::Comando& comando, bool uscita_chiusa) {
  pelvaro::RealFileSystem file_system;
  switch (comando.azione) {
    case pelvaro::Azione::aiuto: return pelvaro::mostra_uso();
    case pelvaro::Azione::versione: return pelvaro::mostra_versione();
    case pelvaro::Azione::elenca: return pelvaro::elenca(comando.codice, file_system, uscita_chiusa);
    case pelvaro::Azione::applica:
    case pelvaro::Azione::verifica:
      if (comando.albero) return pelvaro::applica_albero(comando, file_system);
      return pelvaro::applica(comando, file_system);
    case pelvaro::Azione::sbagliata: break;
  }
  pelvaro::segnala_uso(comando.sbaglio);
  return comando.stato_sbaglio;
}

}  // namespace

int main(int argc, char** argv) {
  const bool uscita_chiusa = pelvaro::standard_output_closed();
  pelvaro::open_standard_streams();
  // Before any thread: the choice sets the messages' locale.
  static_cast<void>(pelvaro::lingua_inglese());
  pelvaro::ignore_file_size_signal();
  int guaio = pelvaro::stato_uscita::kPresto;
  try {
    const pelvaro::Comando comando = pelvaro::leggi_comando(std::vector<std::string>(argv + 1, argv + argc));
    guaio = comando.stato_sbaglio;
    return esegui(comando, uscita_chiusa);
  } catch (const std::bad_alloc&) {
    // The apply says what became of the target itself (applica.h); here
    // only what is left: the command line, the listing.
    pelvaro::di_memoria_insufficiente("pelvaro-applica");
    return guaio;
  }
}
