#pragma once
// What a program that fills the whole terminal needs from it: a screen of
// the terminal's size, the keyboard and a clock. The terminal implements it
// for real; tests with a headless screen and scripted keys.

#include "platform/console.h"
#include "platform/sized_screen.h"

namespace pelvaro {

// getch() result when the window has changed size: the screen has already
// taken the new size, blank, and must be drawn again.
inline constexpr int kNuovaGrandezza = -2;

class SizedConsole {
 public:
  virtual ~SizedConsole() = default;

  virtual SizedScreen& screen() = 0;

  // Waits for a key without echo: 0..255, an extended key as 0 and then its
  // scan code on the next call, kNuovaGrandezza, or kEndOfInput. Draws the
  // screen first.
  virtual int getch() = 0;

  // True when a key (or a new size) is waiting; never waits, never takes it.
  virtual bool kbhit() = 0;

  // Draws what changed since the last drawing.
  virtual void refresh() = 0;

  // Monotonic time in seconds, with sub-second resolution.
  virtual double now() = 0;
};

}  // namespace pelvaro
