#pragma once
// What the block engine tells the program that runs it, and what it asks.
// The engine calls these only at events: a pass the program asked to see,
// a run of equal bytes or a burst of differences taken whole (its slots in
// pieces of thousands), a long wait for the readers, the end. Nothing is
// called per byte.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/errore_confronto.h"

namespace pelvaro {

class EventiMotore {
 public:
  // Where the next passes the program must see lie, after the last one it
  // was told of.
  struct Orizzonte {
    // The first position whose pass the program makes on its own (it may
    // show the screen, read a key or take a time sample there).
    std::int64_t vista;
    // The first position where what the program shows changes by the
    // position alone (a percentage step): a run of equal bytes may pass
    // over it, and then only the run's last pass is made on its own.
    std::int64_t cambio;
    // Differences need no pass of their own: they come in bursts, as code
    // slots.
    bool raffiche;
  };

  virtual ~EventiMotore() = default;

  // The comparison may take another pass.
  virtual bool in_corso() = 0;
  virtual Orizzonte orizzonte() = 0;
  // A pass of its own over the pair at posizione. False when the program
  // ends the comparison before it takes the pair: the pair stays for later.
  virtual bool passo(std::int64_t posizione, std::uint8_t byte1, std::uint8_t byte2) = 0;
  // The passes up to posizione held equal bytes, the last of them `byte`.
  virtual void uguali(std::int64_t posizione, std::uint8_t byte) = 0;
  // The code slots of `quanti` differences of a burst, in order, after
  // every difference the program was told of before.
  virtual void slot(const std::uint8_t* slot, std::size_t quanti) = 0;
  // The passes up to posizione were taken in a burst, with so many
  // differences, all of them given as slots; the last pair is byte1 and
  // byte2.
  virtual void raffica(std::int64_t posizione, std::int64_t differenze, std::uint8_t byte1, std::uint8_t byte2) = 0;
  // The readers have kept the comparison waiting for a block a little
  // longer (each few milliseconds). False ends the comparison.
  virtual bool attesa() = 0;
  // The inputs ended, or a read went wrong: no pass follows.
  virtual void fine(const std::optional<ErroreConfronto>& errore) = 0;
};

}  // namespace pelvaro
