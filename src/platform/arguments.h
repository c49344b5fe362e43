#pragma once
// The command line as the program counts it: the shell has already expanded
// wildcards; an argument "@FILE" stands for the words of FILE.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/errore.h"

namespace pelvaro {

// The most a response file may hold: a list of names, never a disk image.
inline constexpr std::size_t kMaxResponseFile = std::size_t{1} << 20;

// A response file that cannot be taken, and why: not an ordinary file
// (checked before it is opened, so a FIFO or a device never blocks), missing
// or unreadable, past kMaxResponseFile (Causa::troppo_grande), or holding a
// NUL byte (Causa::byte_nullo), which no argument can carry.
struct ResponseFileError {
  std::string path;
  Errore errore;
};

struct ExpandedArguments {
  std::vector<std::string> words;
  std::optional<ResponseFileError> error;  // set: words is of no use
};

// Arguments after the program's name. "@FILE" is replaced by the words of
// FILE (blank-separated; "double quotes" keep blanks inside a word). Words
// read from a response file are not expanded again; a lone "@" is a word.
ExpandedArguments expand_arguments(int argc, const char* const* argv);

// The words of a response file's text.
std::vector<std::string> split_words(const std::string& testo);

}  // namespace pelvaro
