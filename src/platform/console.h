#pragma once
// What a program needs from the machine it runs on, besides files: the
// screen, the keyboard and a clock. The terminal implements it for real
// (pelvaro's screen of 25 x 80, or the viewer's of the terminal's size);
// tests implement it with a headless screen and scripted keys.

#include <string_view>

#include "platform/screen_model.h"

namespace pelvaro {

// getch() result when no key can ever come (standard input has ended).
inline constexpr int kEndOfInput = -1;
// getch() result of a console whose screen follows the terminal's size when
// the window has changed size: the screen has already taken the new size,
// blank, and must be drawn again.
inline constexpr int kNuovaGrandezza = -2;

// PC key codes the program answers to.
inline constexpr int kEsc = 27;
inline constexpr int kEnter = 13;

class Console {
 public:
  virtual ~Console() = default;

  virtual ScreenModel& screen() = 0;

  // Waits for a key without echo: 0..255, an extended key as 0 and then its
  // scan code on the next call, kNuovaGrandezza, or kEndOfInput. Shows the
  // screen first.
  virtual int getch() = 0;

  // True when a key (or a new size) is waiting; never waits, never takes it.
  virtual bool kbhit() = 0;

  // Lets the display catch up with the screen model. Cheap enough to call
  // after every change: the drawing itself is rate-limited.
  virtual void refresh() = 0;

  // Monotonic time in seconds, with sub-second resolution.
  virtual double now() = 0;

  // One line of a message that ends the run early (UTF-8, no line feed),
  // besides what the screen shows: where no one sees the screen, it must
  // still reach a person (standard error).
  virtual void early_end_line(std::string_view line) = 0;

  // False when it is known already that no key can ever come (getch would
  // give kEndOfInput): keys were to come from a terminal, and there is none.
  virtual bool keys_can_come() { return true; }

  // Where the progress goes to a line of its own instead of the screen, a
  // line (UTF-8, no line feed) that stands there, rewritten in place, until
  // the progress takes the line; an empty one takes it away. Elsewhere the
  // screen shows it, and this does nothing.
  virtual void progress_note(std::string_view line) { static_cast<void>(line); }
};

}  // namespace pelvaro
