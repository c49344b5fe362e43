/*
 * Builds the program's word list from argv, replacing each "@FILE" in place with the words of that
 * file. expand_arguments has read_response_file check and load the whole text, then split_words
 * cut it up; the first file that fails ends the expansion with its path and cause.
 */
#include "platform/arguments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_descriptor.h"

namespace pelvaro {

// Quotes only switch blank-splitting off and on, and may sit inside a word: a"b c"d gives the one
// word ab cd. An unclosed quote runs to the end of the text.
std::vector<std::string> split_words(const std::string& testo) {
  std::vector<std::string> risultato;
  std::string parola;
  bool in_parola = false;
  bool tra_virgolette = false;
  for (char c : testo) {
    if (c == '"') {
      tra_virgolette = !tra_virgolette;
      // Marks a word as begun even with nothing in it, so "" yields an empty word.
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

namespace {

// The text of a response file, or why it cannot be had.
std::optional<Errore> read_response_file(const std::string& path, std::string& text) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Errore::di_sistema(errno);
  if (S_ISDIR(st.st_mode)) return Errore::di_sistema(EISDIR);
  if (!S_ISREG(st.st_mode)) return Errore{Causa::non_ordinario, 0};
  // O_NONBLOCK keeps the open from waiting if the path has become a FIFO since the stat; the fstat
  // then checks what was really opened.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return Errore::di_sistema(errno);
  if (::fstat(fd.get(), &st) != 0) return Errore::di_sistema(errno);
  if (!S_ISREG(st.st_mode)) return Errore{Causa::non_ordinario, 0};
  // One byte past the bound tells a file that grew past it meanwhile.
  text.assign(kMaxResponseFile + 1, '\0');
  std::size_t got = 0;
  // A read may return less than asked, so it repeats until the end of the file or a full buffer.
  while (got < text.size()) {
    const ssize_t r = ::read(fd.get(), text.data() + got, text.size() - got);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return Errore::di_sistema(errno);
    }
    got += static_cast<std::size_t>(r);
  }
  if (got > kMaxResponseFile) return Errore{Causa::troppo_grande, 0};
  text.resize(got);
  if (text.find('\0') != std::string::npos) return Errore{Causa::byte_nullo, 0};
  return std::nullopt;
}

}  // namespace

ExpandedArguments expand_arguments(int argc, const char* const* argv) {
  ExpandedArguments result;
  // Starts at 1 to pass over the program's name.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '@') {
      const std::string path = arg.substr(1);
      std::string text;
      if (const std::optional<Errore> e = read_response_file(path, text)) {
        result.error = ResponseFileError{path, *e};
        return result;
      }
      for (auto& p : split_words(text)) result.words.push_back(std::move(p));
      continue;
    }
    result.words.push_back(arg);
  }
  return result;
}

}  // namespace pelvaro
