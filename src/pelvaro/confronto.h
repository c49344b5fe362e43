#pragma once
// The comparison engine of one pair of files: its blocks, its key poll.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "pelvaro/esecuzione.h"
#include "engine/background_release.h"
#include "platform/background_writer.h"
#include "platform/file_descriptor.h"
#include "engine/pair_reader.h"

namespace pelvaro {


// The clock is read (and the keys looked at) at the first pass and then
// every this many, whichever way the bytes in between were compared.
inline constexpr std::int64_t kPassoTasti = 1024 * 1024;
// Whatever the engine skips, the keys go as the per-byte loop takes them:
// each pass reads one waiting code (two for an extended key), and an Esc
// ends the comparison after the pass that reads it. The engine looks at
// the keys only now and then, and then reads what the passes since would
// have read.

class Confronto {
 public:
  explicit Confronto(Esecuzione& esecuzione) : es_(esecuzione), sgombero_(esecuzione.pool) {}

  // Readies the blocks and the clock for a new pair. A pair found equal
  // ahead (directory mode) is not read again: its bytes all agree.
  void inizia(bool gia_uguale = false);

  // Compares until the inputs end, the user ends it, or (print mode) the
  // table fills; the fault that ended it early, if any. Runs of equal bytes
  // with nothing to show are skipped a block at a time, and a large pair is
  // read ahead by a pool of threads; the screen, the code and the answers
  // come out as from one pass per byte pair.
  std::optional<ErroreConfronto> confronta();

  // Threads that read ahead: 0 one per core (for pairs worth it), 1 none,
  // more that many whatever the pair.
  void imposta_lavoratori(unsigned n) { es_.lavoratori = n; }

  // One pass over the next byte pair, with every step of the per-byte loop.
  // Without `tasti` the pass reads no key (but still shows the screen at
  // its times): the caller checks the keys itself.
  void passo_singolo(bool tasti = true);

  // The loop may take another pass.
  bool in_corso() const;
  // The read fault met so far, if any.
  const std::optional<ErroreConfronto>& errore() const { return errore_; }
  Esecuzione& esecuzione() { return es_; }

 private:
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

  enum class Lettura { pronta, finita, interrotta };
  Lettura riempi();
  Lettura dal_pool();
  bool con_lavoratori() const;
  bool copia_descrittori();
  bool tabelle_intere() const;
  std::optional<QualeFile> cambiato() const;
  void tabella_piena();
  void domanda();
  bool guarda_tasti(bool tasti);
  void controllo_tasti(bool tasti);
  void leggi_tasti();
  void tasto_in_sosta();
  void raffica(std::size_t n);
  void scrivi_codice(const std::uint8_t* dati, std::size_t n);

  Esecuzione& es_;
  // The two files' current blocks, read side by side.
  BufferLettura uno_;
  BufferLettura due_;
  // The block being compared: the buffers above, or a block of the pool.
  const std::uint8_t* dati1_ = nullptr;
  const std::uint8_t* dati2_ = nullptr;
  ReadBuffers memoria_;                  // the pool's, kept from pair to pair
  // The pool's own descriptors of the pair: the run may close its own while
  // a reader stopped by Esc is still in the middle of a read.
  FileDescriptor copie_[2];
  // The pool, when the pair is worth it. Told to stop when the comparison
  // ends, and waited for only when the next pair begins or the run is over
  // (in save mode, on a thread of its own while the code is synced).
  std::unique_ptr<PairReader> lettori_;
  // Zeros for the blocks of a pair found equal ahead: never written, so
  // they cost no memory.
  struct LiberaZeri {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t, LiberaZeri> zeri_;
  bool gia_uguale_ = false;
  // With them in save mode, the thread that writes the code while the
  // comparison goes on; done with before the comparison returns.
  std::unique_ptr<BackgroundWriter> scrittore_;
  std::size_t uguali_fino_ = 0; // bytes known equal from the block's start
  const std::uint64_t* diverse_ = nullptr;  // the block's difference bits, when the readers found them
  const std::uint8_t* valori_ = nullptr;     // with the first file's bytes there
  std::size_t bit_contati_ = 0;              // the bits before this one are counted:
  std::size_t valori_usati_ = 0;             // so many of those bytes lie before it
  std::size_t differenze_ = 0;               // of the block's differences in all
  const std::uint8_t* slot_ = nullptr;       // with their code slots, when the readers wrote them
  std::vector<std::uint64_t> bit_locali_;    // a burst's difference bits, when this thread finds them
  std::vector<std::uint8_t> uscita_;         // a burst's full code blocks, on their way to the file
  std::uint64_t zeri_fino_ = 0; // both files are holes up to here: zeros, unread
  std::size_t lunghezza_ = 0;   // valid bytes in both
  std::size_t consumati_ = 0;   // bytes already compared
  std::uint64_t letti_ = 0;     // bytes read from each file so far
  bool fine_vista_ = false;     // both files were seen to end where expected
  double ultimo_controllo_ = 0; // clock at the last keyboard poll
  std::int64_t tasti_fino_ = 0; // the passes up to here have read their keys
  std::int64_t riporto_ = 0;    // passes of the pair before whose keys are still to be read
  bool tasto_in_attesa_ = false; // a key waited still at the last look: the next pass reads it
  bool guardati_ = false;        // the keys were looked at once in this run
  std::optional<ErroreConfronto> errore_;
  // The pool of a save-mode pair, the last, goes while its code is synced.
  BackgroundRelease sgombero_;
};

// The engine as the run calls it: the block engine, or in tests a plain
// per-byte loop to check it against.
using Motore = std::optional<ErroreConfronto> (*)(Confronto&);
std::optional<ErroreConfronto> confronta(Confronto& confronto);

}  // namespace pelvaro
