#pragma once
// Everything a run carries, from the start-up to the final report.

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "code/codice.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/pair_reader.h"

namespace pelvaro {

inline constexpr int kEsc = 27;
inline constexpr int kInvio = 13;

struct StatoRun {
  std::int64_t posizione = 0;  // 1-based position of the pair compared last
  std::int64_t numdiff = 0;
  bool fermo = false;          // stopped at a difference, waiting for the answer
  bool comunque = false;       // go on without further stops
  int tasto = 0;
  bool letto = true;           // the loop may go on reading
  std::uint64_t passo = 0;
  std::int64_t ultimapct = 0;
  std::int64_t ultimadiff = 0;
  std::int64_t ultimapos = 0;
  double inizio = 0;           // clock when this pair's comparison began
  bool cartella = false;       // directory mode
  std::uint8_t byte1 = 0;
  std::uint8_t byte2 = 0;
  bool scritta_diff = false;   // the counter line waits to be drawn
};

// A fault that ends a comparison early: which file and why.
struct ErroreConfronto {
  int file = 0;    // 0 none, 1 first, 2 second
  int codice = 0;  // errno, or kErrCambiato
};
inline constexpr int kErrCambiato = -3;  // the file's size changed while compared

// A read buffer on a page boundary: the kernel copies into it several
// times faster than into one a few bytes off.
class BufferLettura {
 public:
  void resize(std::size_t n) {
    if (n == n_) return;
    dati_.reset(new (std::align_val_t{4096}) std::uint8_t[n]);
    n_ = n;
  }
  std::uint8_t* data() { return dati_.get(); }
  const std::uint8_t* data() const { return dati_.get(); }
  std::uint8_t operator[](std::size_t i) const { return dati_[i]; }

 private:
  struct Libera {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{4096}); }
  };
  std::unique_ptr<std::uint8_t[], Libera> dati_;
  std::size_t n_ = 0;
};

// The two files' current blocks, read side by side.
struct Blocchi {
  BufferLettura uno;
  BufferLettura due;
  // The block being compared: the buffers above, or a block of the pool.
  const std::uint8_t* dati1 = nullptr;
  const std::uint8_t* dati2 = nullptr;
  std::unique_ptr<PairReader> lettori;  // the pool, for files worth it
  std::size_t uguali_fino = 0; // bytes known equal from the block's start
  std::size_t lunghezza = 0;   // valid bytes in both
  std::size_t consumati = 0;   // bytes already compared
  std::uint64_t letti = 0;     // bytes read from each file so far
  bool fine_vista = false;     // both files were seen to end where expected
  double ultimo_controllo = 0; // clock at the last keyboard poll
};

struct Run {
  Run(Console& c, std::vector<std::string> a) : console(c), schermo(c.screen()), argomenti(std::move(a)) {}

  Console& console;
  ScreenModel& schermo;
  std::vector<std::string> argomenti;  // after the program's name
  bool salva = false;                  // save mode: exactly three arguments

  StatoRun stato;
  unsigned lavoratori = 0;  // threads reading ahead: 0 one per core, 1 none
  Codice codice;
  OutputFile file3;
  Filedes filedes1;
  Filedes filedes2;
  InputFile primo;
  InputFile secondo;
  ErroreConfronto errore;
  Blocchi blocchi;

  // Directory mode: the two directories and the current pair's paths.
  std::string cartella1;
  std::string cartella2;
  std::string percorso1;
  std::string percorso2;
  std::string nome_codice;        // the current pair's code file
  std::int64_t totale_diff = 0;  // over all pairs
  std::unordered_set<std::string> nomi_codice;  // code files already written this run
  std::vector<std::string> collisioni;   // code file names that two entries shared
};

// The biggest position seven base-62 digits can hold.
inline constexpr std::uint64_t kPosizioneMassima = 3521614606207ULL;  // 62^7 - 1

}  // namespace pelvaro
