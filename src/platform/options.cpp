#include "platform/options.h"

#include "platform/lingua.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

namespace pelvaro {
namespace {

// getopt_long's own return for a fault, with ':' first in the option string
// for a missing value.
constexpr int kFault = '?';
constexpr int kMissing = ':';

// What went wrong with a long option, worked out from the word itself: the
// library says only that something did.
OptionError long_option_error(const std::string& word, std::span<const OptionSpec> specs, bool missing) {
  OptionError e;
  e.option = word;
  const std::size_t eq = word.find('=');
  const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
  const OptionSpec* exact = nullptr;
  for (const OptionSpec& s : specs) {
    if (name == s.long_name) exact = &s;
    if (std::strncmp(s.long_name, name.c_str(), name.size()) == 0) e.candidates.push_back(std::string("--") + s.long_name);
  }
  if (exact == nullptr && e.candidates.size() > 1) {
    e.kind = OptionError::Kind::ambiguous;
    return e;
  }
  if (exact == nullptr && e.candidates.empty()) return e;  // unknown
  const OptionSpec& s = exact != nullptr ? *exact : *std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& o) {
    return std::strncmp(o.long_name, name.c_str(), name.size()) == 0;
  });
  e.candidates.clear();
  e.option = std::string("--") + s.long_name;
  e.kind = missing || s.takes_value ? OptionError::Kind::missing_value : OptionError::Kind::unexpected_value;
  return e;
}

}  // namespace

bool ParsedOptions::has(int id) const {
  return std::any_of(options.begin(), options.end(), [id](const GivenOption& o) { return o.id == id; });
}

ParsedOptions parse_options(const std::vector<std::string>& words, std::span<const OptionSpec> specs) {
  std::string short_list = ":";
  std::vector<option> longs;
  for (const OptionSpec& s : specs) {
    const int has_arg = s.takes_value ? required_argument : no_argument;
    longs.push_back(option{s.long_name, has_arg, nullptr, s.id});
    if (s.short_name != 0) {
      short_list += s.short_name;
      if (s.takes_value) short_list += ':';
    }
  }
  longs.push_back(option{nullptr, 0, nullptr, 0});

  // getopt_long reorders the words it is given: it works on copies.
  std::vector<std::string> copies;
  copies.reserve(words.size() + 1);
  copies.emplace_back("pelvaro");
  copies.insert(copies.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  ParsedOptions parsed;
  opterr = 0;  // the programs say it in their own words
  optind = 0;  // 0, not 1: the library starts afresh, as for a new command line
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv.data(), short_list.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    if (c == kFault || c == kMissing) {
      if (parsed.error) continue;
      // The word at fault: the one just passed over, or for a short option
      // inside a group, the one still being read.
      const int at = optind > previous ? optind - 1 : previous;
      const std::string word = at < argc ? argv[static_cast<std::size_t>(at)] : "";
      if (word.starts_with("--")) {
        parsed.error = long_option_error(word, specs, c == kMissing);
      } else {
        OptionError e;
        e.option = std::string("-") + static_cast<char>(optopt);
        e.kind = c == kMissing ? OptionError::Kind::missing_value : OptionError::Kind::unknown;
        parsed.error = e;
      }
      continue;
    }
    int id = c;
    for (const OptionSpec& s : specs) {
      if (s.short_name != 0 && s.short_name == c) id = s.id;
    }
    parsed.options.push_back(GivenOption{id, optarg != nullptr ? std::string(optarg) : std::string()});
  }
  for (int i = optind; i < argc; ++i) parsed.names.emplace_back(argv[static_cast<std::size_t>(i)]);
  optind = 0;
  return parsed;
}

std::string option_error_text(const OptionError& error) {
  switch (error.kind) {
    case OptionError::Kind::unknown:
      return tr("opzione sconosciuta '") + error.option + "'";
    case OptionError::Kind::ambiguous: {
      std::string text = tr("opzione ambigua '") + error.option + "' (";
      for (std::size_t i = 0; i < error.candidates.size(); ++i) text += (i == 0 ? "" : ", ") + error.candidates[i];
      return text + ")";
    }
    case OptionError::Kind::missing_value:
      return tr("l'opzione '") + error.option + std::string(tr("' vuole un valore"));
    case OptionError::Kind::unexpected_value:
      return tr("l'opzione '") + error.option + std::string(tr("' non vuole un valore"));
  }
  return {};
}

}  // namespace pelvaro
