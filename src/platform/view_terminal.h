#pragma once
// The whole terminal as one screen of its own size: the alternate screen
// while the program runs, raw keys, the size followed on every resize, and
// the terminal put back as it was on every way out, signals included.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_reader.h"
#include "platform/raw_mode.h"
#include "platform/console.h"
#include "platform/terminal_renderer.h"

namespace pelvaro {

class ViewTerminal : public Console {
 public:
  // Needs standard input and output on a terminal that can place the
  // cursor; otherwise nothing, with the reason in `motivo` (CP437 text).
  // Only one may be open at a time: the signal handlers serve that one.
  static std::unique_ptr<ViewTerminal> open(std::string& motivo);
  ~ViewTerminal() override;
  ViewTerminal(const ViewTerminal&) = delete;
  ViewTerminal& operator=(const ViewTerminal&) = delete;

  ScreenModel& screen() override { return screen_; }
  int getch() override;
  bool kbhit() override;
  void refresh() override;
  double now() override;
  // Said on standard error once the terminal is back as it was: over the
  // alternate screen it would be lost.
  void early_end_line(std::string_view line) override;

  // Leaves the alternate screen and restores the terminal; safe to call
  // more than once.
  void finish();

 private:
  ViewTerminal();

  void draw();
  // True when the window now has another size than the screen.
  bool follow_signals();
  std::pair<int, int> terminal_size() const;

  ScreenModel screen_;
  TerminalCaps caps_;
  std::string enter_;  // into the alternate screen, cursor hidden
  std::string leave_;  // back out of it, cursor shown, colours reset
  std::unique_ptr<RawMode> raw_;
  KeyReader keys_;  // standard input
  bool finished_ = false;
  bool new_size_ = false;  // a kNuovaGrandezza is owed to the caller
  std::string early_end_;   // lines for standard error, after the screen

  std::optional<ScreenModel> drawn_;  // what the terminal shows; none: redraw all
  std::uint64_t drawn_version_ = 0;
};

}  // namespace pelvaro
