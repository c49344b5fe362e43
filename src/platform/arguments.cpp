#include "platform/arguments.h"

#include <fstream>
#include <sstream>

namespace pelvaro {

std::vector<std::string> split_words(const std::string& testo) {
  std::vector<std::string> risultato;
  std::string parola;
  bool in_parola = false;
  bool tra_virgolette = false;
  for (char c : testo) {
    if (c == '"') {
      tra_virgolette = !tra_virgolette;
      in_parola = true;
    } else if (!tra_virgolette && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (in_parola) risultato.push_back(parola);
      parola.clear();
      in_parola = false;
    } else {
      parola += c;
      in_parola = true;
    }
  }
  if (in_parola) risultato.push_back(parola);
  return risultato;
}

std::vector<std::string> expand_arguments(int argc, const char* const* argv) {
  std::vector<std::string> risultato;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '@') {
      std::ifstream in(arg.substr(1), std::ios::binary);
      if (in) {
        std::ostringstream testo;
        testo << in.rdbuf();
        if (!in.bad()) {
          for (auto& p : split_words(testo.str())) risultato.push_back(std::move(p));
          continue;
        }
      }
    }
    risultato.push_back(arg);
  }
  return risultato;
}

}  // namespace pelvaro
