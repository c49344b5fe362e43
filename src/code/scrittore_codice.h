#pragma once
// The one writer of correction code: differences into the record table one
// at a time or as bursts of slots, full tables out as 360-byte blocks, the
// last block and the end byte, to wherever the code goes. The table keeps
// its own digit order (least significant first, as converti writes it),
// the slot the file's (most significant first); this is where one turns
// into the other.

#include <array>
#include <cstddef>
#include <cstdint>

#include "code/blocco.h"
#include "code/cifre_correnti.h"
#include "code/codice.h"

namespace pelvaro {

class ScrittoreCodice {
 public:
  // Where the code's bytes go, in order: a code file, the thread that
  // writes one, memory.
  class Uscita {
   public:
    virtual ~Uscita() = default;
    virtual void scrivi(const std::uint8_t* dati, std::size_t n) = 0;
  };
  // The code's bytes to something with write(dati, n).
  template <class File>
  class UscitaSu final : public Uscita {
   public:
    explicit UscitaSu(File& file) : file_(file) {}
    void scrivi(const std::uint8_t* dati, std::size_t n) override { file_.write(dati, n); }

   private:
    File& file_;
  };

  // The slots of differences met in order from a position on, their
  // digits moved on by additions: the slots of a burst, or of a block the
  // readers compared.
  class SlotInOrdine {
   public:
    explicit SlotInOrdine(std::uint64_t inizio) : cifre_(inizio) {}
    // The slot of the difference at inizio + k + 1, k growing from call to
    // call; returns where the next slot goes.
    std::uint8_t* scrivi(std::uint8_t* slot, std::size_t k, std::uint8_t valore) {
      cifre_.avanza(k + 1 - fatti_);
      fatti_ = k + 1;
      cifre_.scrivi_slot(slot, valore);
      return slot + kByteSlot;
    }

   private:
    CifreCorrenti cifre_;
    std::size_t fatti_ = 0;  // positions up to inizio + fatti_ are in the digits
  };

  // The records go to `tabella`, the run's own, which the listing and the
  // end of a save read as well.
  explicit ScrittoreCodice(Codice& tabella) : tabella_(tabella) {}

  // One difference into the table, after those taken. True when the table
  // is now full: the caller writes it out (svuota) or stops.
  bool aggiungi(std::int64_t posizione, std::uint8_t valore);
  // The table's block to `uscita`, and the table emptied.
  void svuota(Uscita& uscita);
  // The last block, with whatever the table holds (perhaps nothing), and
  // the end byte; the table emptied.
  void chiudi(Uscita& uscita);
  // `quanti` slots of differences after those taken, in order: they fill
  // the table, whole tables go to `uscita` as they are, the rest stays in
  // the table.
  void slot(const std::uint8_t* slot, std::size_t quanti, Uscita& uscita);

  // Slots 0..codattuale-1: "-", the seven digits most significant first,
  // "-", the value as three decimal digits. Remaining slots: twelve
  // kRiempitivo. codattuale is expected in 0..30; anything outside is
  // clamped to that range.
  static std::array<std::uint8_t, kByteBlocco> blocco(const Codice& tabella);
  // The record whose slot blocco writes as these twelve bytes: the inverse
  // of blocco for one slot.
  static Record record_dello_slot(const std::uint8_t* slot) {
    Record record;
    for (std::size_t k = 0; k < 7; ++k) record.byte[k] = slot[7 - k];
    record.byte[7] = static_cast<std::uint8_t>((slot[9] - '0') * 100 + (slot[10] - '0') * 10 + (slot[11] - '0'));
    return record;
  }

 private:
  Codice& tabella_;
};

}  // namespace pelvaro
