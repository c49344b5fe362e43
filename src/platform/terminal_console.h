#pragma once
// The real console: keys from standard input, the screen drawn live on the
// terminal (or on /dev/tty when standard output is redirected), and the
// terminal put back as it was on every way out, signals included.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/file_descriptor.h"
#include "platform/key_reader.h"
#include "platform/raw_mode.h"
#include "platform/screen_model.h"
#include "platform/terminal_renderer.h"

namespace pelvaro {

// What a program wants shown besides the screen; the defaults show the
// screen live as ever.
struct ConsoleSetup {
  std::string program;          // before each line on standard error: "pelvaro: ..."
  bool quiet = false;           // no screen and nothing on standard output
  bool progress_line = false;   // progress as one line on standard error instead of the screen
  int progress_first_row = -1;  // the screen's rows that line is made of
  int progress_last_row = -1;
  // Standard input is data to compare: the keys come from the controlling
  // terminal (/dev/tty), and without one none can come.
  bool keys_from_tty = false;
};

class TerminalConsole : public Console {
 public:
  // Only one may be open at a time: the signal handlers serve that one.
  static std::unique_ptr<TerminalConsole> open(const ConsoleSetup& setup = {});
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  ScreenModel& screen() override { return screen_; }
  int getch() override;
  bool kbhit() override;
  void refresh() override;
  double now() override;
  // Kept until the terminal is restored, then written to standard error
  // when the screen is not on standard output (or quiet keeps it off).
  void early_end_line(std::string_view line) override;
  bool keys_can_come() override { return !keys_.ended(); }
  void progress_note(std::string_view line) override;

  // Last drawing, cursor to the start of the line below the screen's cursor,
  // terminal restored; without a live screen on standard output, the final
  // screen there as lines of text (plain_report), unless quiet. Safe to
  // call more than once. False when the final screen could not be written
  // to standard output (a full disk): that is said on the terminal, or on
  // standard error without one.
  bool finish();
  // Standard output holds something else (a list for scripts): the final
  // screen is not written there as plain text.
  void keep_stdout_for_data() { report_to_stdout_ = false; }
  // Lines of an early end were given (early_end_line): they are what
  // standard error says of the run.
  bool early_end_said() const { return !early_lines_.empty(); }

 private:
  TerminalConsole(int keys_fd, bool keys_from_terminal, ConsoleSetup setup);

  // The progress line: rewritten in place at most a few times a second,
  // always with `final`; while a key is awaited, the texts that changed
  // (the question) as lines of their own.
  void draw_progress(bool final);
  void show_question();
  void write_err(std::string_view text);

  void draw(bool rate_limited);
  // The row below the screen's last text as the terminal shows it (and
  // below the size notice); and that row made the one a signal leaves the
  // cursor on.
  int row_below_text() const;
  void publish_restore_row(int row);
  void show_cursor();
  // The text form, where no live screen is possible: what changed since the
  // last time, and with `waiting` the row of the question too.
  void dump_plain(bool waiting);
  bool take_signal_flags();          // true when the whole screen must be redrawn
  void query_size();

  ScreenModel screen_;
  std::optional<TerminalCaps> caps_;  // set when the screen is drawn live
  int display_fd_ = -1;
  std::unique_ptr<FileDescriptor> tty_;  // /dev/tty while it is the display
  std::unique_ptr<FileDescriptor> keys_tty_;  // /dev/tty when the keys come from it
  std::unique_ptr<RawMode> raw_;
  bool stdout_is_terminal_ = false;
  bool finished_ = false;
  KeyReader keys_;  // standard input, or keys_tty_

  int rows_ = kRows;
  int cols_ = kColumns;
  std::optional<ScreenModel> drawn_;  // what the terminal shows; none: redraw all
  std::uint64_t drawn_version_ = 0;
  double last_draw_ = -1;
  bool cursor_shown_ = true;
  int cursor_row_ = -1;
  int restore_row_ = -1;  // where a signal leaves the prompt, as last published
  int cursor_col_ = -1;
  std::optional<ScreenModel> dumped_;  // the screen as last written out as text
  std::uint64_t dumped_version_ = 0;

  ConsoleSetup setup_;
  bool report_to_stdout_ = false;       // the final screen goes to standard output as text
  bool early_lines_to_stderr_ = false;
  std::vector<std::string> early_lines_;
  std::string progress_shown_;          // the line as standard error shows it now
  double progress_time_ = -1;
  std::uint64_t progress_version_ = 0;
  std::vector<std::string> question_shown_;  // the texts already written while keys were awaited
};

}  // namespace pelvaro
