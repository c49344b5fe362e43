/*
 * Builds the command lines the end-to-end tests start, reads the state of a running session, and
 * makes the file contents a comparison starts from or should produce. A command grows in layers:
 * wrapper words, binary, then arguments and working directory in the session options. The screen
 * helpers look at fixed cells, so a change in the program's layout must be matched here. No state
 * is kept between calls.
 */
#include <cstdlib>
#include <sstream>

#include "e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pelvaro::e2e {

std::vector<std::string> program_command(const char* binary) {
  std::vector<std::string> comando;
  if (const char* involucro = std::getenv("PELVARO_E2E_WRAPPER")) {
    std::istringstream parole(involucro);
    for (std::string p; parole >> p;) comando.push_back(p);
  }
  // The binary goes last, so a caller can swap in another program by replacing the back element
  // before adding arguments.
  comando.push_back(binary);
  return comando;
}

std::vector<std::string> pelvaro_command() { return program_command(PELVARO_BIN); }

SessionOptions pelvaro_session(const std::string& cwd, const std::vector<std::string>& args) {
  SessionOptions options;
  options.argv = pelvaro_command();
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = cwd;
  return options;
}

bool wait_for_question(PtySession& s, const std::string& question) {
  return s.wait_until([&] {
    return s.text_at(8, 3).starts_with(question) && s.cursor() == Position{8, 3};
  });
}

std::optional<int> shown_percentage(const PtySession& s) {
  const std::string text = s.text_at(6, 3);
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  // One to three digits must be followed by '%': "45%" gives 45, while "45" or "1234%" gives
  // nothing. The limit also keeps stoi within range.
  if (digits == 0 || digits > 3 || digits >= text.size() || text[digits] != '%') return std::nullopt;
  return std::stoi(text.substr(0, digits));
}

void expect_mode_restored(const PtySession& s) {
  const termios before = s.original_termios();
  const termios after = s.current_termios();
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

std::string row80(int col, const std::string& text) {
  // The text must fit: past column 80 the count turns negative, and its cast to size_t asks for an
  // impossible length. Bytes are counted, not characters.
  return blanks(col) + text + blanks(80 - col - static_cast<int>(text.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // directory_iterator promises no order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void add_asan_option(std::vector<std::string>& env, const std::string& option) {
  for (std::string& e : env) {
    if (e.starts_with("ASAN_OPTIONS=")) {
      e += ':';
      e += option;
      return;
    }
  }
  std::string given = "ASAN_OPTIONS=";
  given += option;
  env.push_back(given);
}

std::string code_block(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  // A block is 30 slots of 12 bytes; one record leaves 348 filler bytes. More than 30 records
  // would wrap the unsigned subtraction.
  out.append(360 - out.size(), '\xFF');
  return out;
}

std::pair<std::string, std::string> differing_pair(size_t size, const std::vector<Difference>& differences) {
  std::string a(size, '\0');
  for (size_t i = 0; i < size; ++i) a[i] = static_cast<char>('0' + i % 61);
  std::string b = a;
  for (const Difference& d : differences) {
    a[d.position - 1] = static_cast<char>(d.first);
    // XOR with a nonzero value always changes the byte: 'A' (0x41) becomes 0x1B. Positions must
    // lie between 1 and size.
    b[d.position - 1] = static_cast<char>(d.first ^ 0x5A);
  }
  return {a, b};
}

}  // namespace pelvaro::e2e
