#pragma once
// What the end-to-end tests of the program share: the colours and texts it
// shows, how to start it, and the files a comparison starts from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_session.h"

namespace pelvaro::e2e {

// PC attributes as the terminal shows them, on black.
inline constexpr CellColour kCyan{6, 0};  // 3
inline constexpr CellColour kRed{1, 0};   // 4

inline const std::string kQuestion =
    "Ho trovato una differenza! (c)ontinuo, continuo comun(q)ue o (e)sco?";

// A text expected on the screen at (row, col).
struct Line {
  int row;
  int col;
  std::string text;
};

// The program in the given directory, with these arguments.
// The command that starts pelvaro: the binary, behind the words of
// PELVARO_E2E_WRAPPER when it is set (e.g. "/usr/bin/valgrind -q
// --error-exitcode=99"), so the same tests can run the binary under a checker.
std::vector<std::string> pelvaro_command();
// The same for any of the programs, by its binary.
std::vector<std::string> program_command(const char* binary);

SessionOptions pelvaro_session(const std::string& cwd, const std::vector<std::string>& args);

// The stop at a difference, once its frame has been drawn to the end: the
// cursor is put on the question last.
bool wait_for_question(PtySession& s, const std::string& question = kQuestion);

// The percentage on row 6, when one is shown.
std::optional<int> shown_percentage(const PtySession& s);

// After the run the terminal is in the mode it was found in.
void expect_mode_restored(const PtySession& s);

std::string blanks(int n);
// A whole 80-column row holding text from col on.
std::string row80(int col, const std::string& text);

std::string read_file(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& dir);

// `option` added to the address checker's options in env, given or not.
void add_asan_option(std::vector<std::string>& env, const std::string& option);

// One code block holding the given 12-byte record slots, then the fillers.
std::string code_block(const std::vector<std::string>& records);

struct Difference {
  std::uint64_t position;  // 1-based
  unsigned char first;     // what the first file holds there
};

// The contents of two files of the same size, alike but at the given positions.
std::pair<std::string, std::string> differing_pair(size_t size, const std::vector<Difference>& differences);

}  // namespace pelvaro::e2e
