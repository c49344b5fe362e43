#pragma once
// The block engine of one pair of files: reads its blocks (on this thread
// or from the readers, holes passed over, a pair known equal not read at
// all), finds where the bytes differ, passes over runs of equal bytes and
// codes bursts of differences. What the program must see of it comes out
// as events (engine/eventi_motore.h), as from one pass per byte pair.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "engine/background_release.h"
#include "engine/errore_confronto.h"
#include "engine/eventi_motore.h"
#include "engine/pair_reader.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/thread_pool.h"

namespace pelvaro {

class MotoreBlocchi {
 public:
  // The pair's two inputs, kept from pair to pair.
  MotoreBlocchi(ThreadPool& pool, FileSystem& file_system, InputFile& primo, InputFile& secondo)
      : pool_(pool), file_system_(file_system), primo_(primo), secondo_(secondo), sgombero_(pool) {}

  // Readies the blocks for a new pair of `grandezza` bytes whose passes so
  // far reach `posizione`. A pair found equal ahead (directory mode) is not
  // read again: its bytes all agree.
  void inizia(std::uint64_t grandezza, std::int64_t posizione, bool gia_uguale);
  // Inputs that hold more than is compared (a stream against a file, over
  // the length they share): the sizes each must keep meanwhile. Without
  // this call, after inizia, both must keep the size compared.
  void grandezze_attese(std::uint64_t primo, std::uint64_t secondo) {
    attesa_[0] = primo;
    attesa_[1] = secondo;
  }

  // Starts the readers once, before the first block, when the pair is worth
  // them: `lavoratori` 0 one per core (for pairs large enough), 1 none, more
  // that many. With `slot` they also write the code slots of sparse blocks.
  // True when they were started now.
  bool avvia_lettori(unsigned lavoratori, bool slot);

  // Compares until the program stops taking passes or the inputs end.
  void confronta(EventiMotore& eventi);

  // One pass over the next byte pair, the next block read first if need be.
  void passo(EventiMotore& eventi);

  // The pair is read by the readers ahead of the comparison.
  bool con_lettori() const { return lettori_ != nullptr; }
  // A file of the pair whose size is no longer the one compared: what the
  // readers, ahead and over holes, would not see by reading.
  std::optional<QualeFile> cambiato() const;
  // The readers stop; a read one is in the middle of is not waited for.
  void ferma_lettori();
  // The readers end, and their descriptors and memory go, on a thread of
  // their own: the pair has no pair after it.
  void lascia_lettori();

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

   private:
    struct Libera {
      void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{4096}); }
    };
    std::unique_ptr<std::uint8_t[], Libera> dati_;
    std::size_t n_ = 0;
  };

  enum class Lettura { pronta, finita, interrotta };
  Lettura riempi(EventiMotore& eventi);
  Lettura dal_pool(EventiMotore& eventi);
  bool con_lavoratori(unsigned lavoratori) const;
  bool copia_descrittori();
  void raffica(std::size_t n, EventiMotore& eventi);

  ThreadPool& pool_;
  FileSystem& file_system_;
  InputFile& primo_;
  InputFile& secondo_;
  std::uint64_t grandezza_ = 0;
  std::uint64_t attesa_[2] = {0, 0};  // the size each input must keep
  std::int64_t posizione_ = 0;  // the pair at this position was the last one passed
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
  std::size_t uguali_fino_ = 0; // bytes known equal from the block's start
  const std::uint64_t* diverse_ = nullptr;  // the block's difference bits, when the readers found them
  const std::uint8_t* valori_ = nullptr;     // with the first file's bytes there
  std::size_t bit_contati_ = 0;              // the bits before this one are counted:
  std::size_t valori_usati_ = 0;             // so many of those bytes lie before it
  std::size_t differenze_ = 0;               // of the block's differences in all
  const std::uint8_t* slot_ = nullptr;       // with their code slots, when the readers wrote them
  std::vector<std::uint64_t> bit_locali_;    // a burst's difference bits, when this thread finds them
  std::vector<std::uint8_t> uscita_;         // a burst's slots, on their way to the program
  std::uint64_t zeri_fino_ = 0; // both files are holes up to here: zeros, unread
  std::size_t lunghezza_ = 0;   // valid bytes in both
  std::size_t consumati_ = 0;   // bytes already compared
  std::uint64_t letti_ = 0;     // bytes read from each file so far
  bool fine_vista_ = false;     // both files were seen to end where expected
  std::optional<ErroreConfronto> errore_;
  // The pool of a save-mode pair, the last, goes while its code is synced.
  BackgroundRelease sgombero_;
};

}  // namespace pelvaro
