// pelvaro-applica: writes the bytes of a correction code into the file they
// correct, so that the second file of a comparison becomes the first.

#include <string>
#include <vector>

#include "applica/applica.h"
#include "applica/comando.h"
#include "applica/elenca.h"
#include "applica/messaggi.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  pelvaro::open_standard_streams();
  const pelvaro::Comando comando = pelvaro::leggi_comando(std::vector<std::string>(argv + 1, argv + argc));
  pelvaro::RealFileSystem file_system;
  switch (comando.azione) {
    case pelvaro::Azione::aiuto: return pelvaro::mostra_uso();
    case pelvaro::Azione::versione: return pelvaro::mostra_versione();
    case pelvaro::Azione::elenca: return pelvaro::elenca(comando.codice, file_system);
    case pelvaro::Azione::applica:
    case pelvaro::Azione::verifica: return pelvaro::applica(comando, file_system);
    case pelvaro::Azione::sbagliata: break;
  }
  pelvaro::segnala_uso(comando.sbaglio);
  return comando.stato_sbaglio;
}
