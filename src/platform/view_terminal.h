#pragma once
// The whole terminal as one screen of its own size: the alternate screen
// while the program runs, raw keys, the size followed on every resize, and
// the terminal put back as it was on every way out, signals included.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <termios.h>

#include "platform/sized_console.h"
#include "platform/terminal_renderer.h"

namespace pelvaro {

class ViewTerminal : public SizedConsole {
 public:
  // Needs standard input and output on a terminal that can place the
  // cursor; otherwise nothing, with the reason in `motivo` (CP437 text).
  // Only one may be open at a time: the signal handlers serve that one.
  static std::unique_ptr<ViewTerminal> open(std::string& motivo);
  ~ViewTerminal() override;
  ViewTerminal(const ViewTerminal&) = delete;
  ViewTerminal& operator=(const ViewTerminal&) = delete;

  SizedScreen& screen() override { return screen_; }
  int getch() override;
  bool kbhit() override;
  void refresh() override;
  double now() override;

  // Leaves the alternate screen and restores the terminal; safe to call
  // more than once.
  void finish();

 private:
  // Raw keyboard mode for as long as it lives; saves the termios once.
  class RawMode {
   public:
    explicit RawMode(int fd);
    ~RawMode() { restore(); }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    bool active() const { return active_; }
    void restore();

   private:
    int fd_;
    termios saved_{};
    bool active_ = false;
  };

  ViewTerminal() = default;

  void draw();
  // True when the window now has another size than the screen.
  bool follow_signals();
  void read_input();
  void decode_pending(bool at_end);
  int elapsed_ms();
  std::pair<int, int> terminal_size() const;

  SizedScreen screen_;
  TerminalCaps caps_;
  std::string enter_;  // into the alternate screen, cursor hidden
  std::string leave_;  // back out of it, cursor shown, colours reset
  std::unique_ptr<RawMode> raw_;
  bool input_ended_ = false;
  bool finished_ = false;
  bool new_size_ = false;  // a kNuovaGrandezza is owed to the caller

  std::string pending_;  // received bytes not yet decoded
  double pending_since_ = 0;
  std::deque<int> keys_;

  std::optional<SizedScreen> drawn_;  // what the terminal shows; none: redraw all
  std::uint64_t drawn_version_ = 0;
};

}  // namespace pelvaro
