#pragma once
// What a run carries from the start-up to the final report. The block
// engine's own state lives in the engine (engine/motore_blocchi.h), the
// comparison's keys and clock in pelvaro/confronto.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "code/codice.h"
#include "pelvaro/opzioni.h"
#include "engine/ahead_comparer.h"
#include "engine/errore_confronto.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/errore.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/thread_pool.h"

namespace pelvaro {

struct StatoEsecuzione {
  std::int64_t posizione = 0;  // 1-based position of the pair compared last
  std::int64_t numdiff = 0;
  bool fermo = false;          // stopped at a difference, waiting for the answer
  bool comunque = false;       // go on without further stops
  int tasto = 0;
  bool letto = true;           // the loop may go on reading
  std::uint64_t passo = 0;
  std::int64_t ultimapct = 0;
  std::int64_t ultimadiff = 0;
  std::int64_t ultimapos = 0;  // posizione at the last time sample
  std::int64_t ultimasec = 0;  // the clock's whole seconds then (or when the pair began)
  bool cartella = false;       // directory mode
  std::uint8_t byte1 = 0;
  std::uint8_t byte2 = 0;
  bool scritta_diff = false;   // the counter line waits to be drawn
  bool senza_risposta = false; // a stop found the input ended: nobody can answer
};

// What the final report said: whether the comparison was whole.
enum class Risultato { uguali, diversi, interrotto };

// A code file name that two entries shared, and what was done about it.
struct Collisione {
  std::string voce;    // the entry whose code file moved
  std::string nome;    // the name it got
  std::string base;    // the name it would have had; none when too long to have it
  std::string perche;  // why that one could not be taken
};

// Directory mode: the two directories and the code files of the run.
struct Cartelle {
  std::string cartella1;
  std::string cartella2;
  std::string nome_corrente;                   // the current pair's code file
  std::int64_t totale_diff = 0;                // over all pairs
  std::unordered_set<std::string> nomi_presi;  // code files already written this run
  std::vector<Collisione> collisioni;
  std::int64_t coppie = 0;          // pairs set up
  std::int64_t coppie_intere = 0;   // pairs compared to their last byte
  std::int64_t sottocartelle = 0;   // of the first directory, which are not compared
  std::vector<std::string> fermate_a_30;  // entries whose listing filled before their end
  // With the current directory one of the two: the names of both, which no
  // code file may take (an entry of the first is looked up in the second).
  std::unordered_set<std::string> nomi_vietati;
  // The files of both directories, gathered (and sorted) the first time a
  // code file's name turns out to exist: no code file may replace one.
  std::optional<std::vector<FileIdentity>> file_confrontati;
  // The pairs further on, compared by threads while this one shows the
  // current pair: started at the second pair, where there are many.
  std::unique_ptr<AheadComparer> avanti;
  bool avanti_deciso = false;
  std::size_t primo_avanti = 0;            // the entry the comparer's pair 0 is
  std::vector<std::uint8_t> codice_vuoto;  // what an equal pair's code file holds
  bool nota_uguale = false;                // the current pair was found equal ahead
  FileDescriptor codice_pronto;            // and its code file, made ahead, unnamed
};

// A stream among the inputs (standard input, a pipe) is read whole before
// the comparison, which then covers the length both have; the lengths they
// really have, for the size checks and the final report.
// Each input's own length, where the comparison covers less than the
// inputs hold: the common part with a stream, or the positions a code can
// name with inputs larger than that.
struct Lunghezze {
  bool flusso = false;
  bool oltre_codice = false;  // compared up to the code's last position, the rest not
  std::uint64_t primo = 0;
  std::uint64_t secondo = 0;

  bool proprie() const { return flusso || oltre_codice; }
};

struct Esecuzione {
  Esecuzione(Console& c, FileSystem& f, std::vector<std::string> a, Opzioni o = {})
      : console(c),
        file_system(f),
        schermo(c.screen()),
        argomenti(std::move(a)),
        opzioni(o),
        file3(f),
        primo(f),
        secondo(f) {}

  // Every thread of the run comes from here; first, so that it goes last.
  ThreadPool pool;
  Console& console;
  FileSystem& file_system;
  ScreenModel& schermo;
  std::vector<std::string> argomenti;  // the names, options taken out
  Opzioni opzioni;
  bool salva = false;                  // save mode: exactly three arguments
  // Threads that read ahead: 0 one per core where it is worth it, 1 none,
  // more that many whatever the files.
  unsigned lavoratori = 0;
  Risultato risultato = Risultato::uguali;

  StatoEsecuzione stato;
  Codice codice;
  AtomicFile file3;  // the code file, under its temporary name until complete
  Filedes filedes1;
  Filedes filedes2;
  InputFile primo;
  InputFile secondo;
  std::string percorso1;  // the current pair's paths
  std::string percorso2;
  Cartelle cartelle;
  Lunghezze lunghezze;

  // The size an input must keep while it is compared: the one compared,
  // or with a stream its own.
  std::uint64_t grandezza_attesa(QualeFile quale) const {
    if (!lunghezze.proprie()) return quale == QualeFile::primo ? filedes1.grandezza : filedes2.grandezza;
    return quale == QualeFile::primo ? lunghezze.primo : lunghezze.secondo;
  }
};

// The biggest position seven base-62 digits can hold.
inline constexpr std::uint64_t kPosizioneMassima = 3521614606207ULL;  // 62^7 - 1

}  // namespace pelvaro
