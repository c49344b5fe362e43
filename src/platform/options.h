#pragma once
// The command line of each program, read the way GNU programs read theirs
// (getopt_long): options may stand among the names, "--" ends them, a long
// option may be shortened to any prefix that names only it, and short ones
// may be grouped behind one dash ("-se"). A lone "-" is a name.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelvaro {

struct OptionSpec {
  const char* long_name;  // without the leading "--"
  char short_name = 0;    // 0: no short form
  bool takes_value = false;
  int id = 0;             // what the program calls it; 256 or more, so no letter is taken for it
};

struct GivenOption {
  int id = 0;
  std::string value;  // empty unless the option takes one
  bool operator==(const GivenOption&) const = default;
};

// The first word the parser could not take, and why.
struct OptionError {
  enum class Kind { unknown, ambiguous, missing_value, unexpected_value };
  Kind kind = Kind::unknown;
  std::string option;                   // as typed: "-x", "--senza-fermata", "--esito=2"
  std::vector<std::string> candidates;  // for ambiguous: the long options it may mean
};

struct ParsedOptions {
  std::vector<GivenOption> options;  // in the order given, repeats kept
  std::vector<std::string> names;    // every other word, in order
  // Parsing goes on after a fault, so that the options given around it still
  // decide how the program reports it (an exit status for trouble).
  std::optional<OptionError> error;
  bool has(int id) const;
};

// The words after the program's name.
ParsedOptions parse_options(const std::vector<std::string>& words, std::span<const OptionSpec> specs);

// The fault as the usage message says it, in Italian: "opzione sconosciuta
// '-x'", "opzione ambigua '--ver' (--verifica, --version)", ...
std::string option_error_text(const OptionError& error);

}  // namespace pelvaro
