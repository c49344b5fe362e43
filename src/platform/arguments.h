#pragma once
// The command line as the program counts it: the shell has already expanded
// wildcards; an argument "@FILE" stands for the words of FILE.

#include <string>
#include <vector>

namespace pelvaro {

// Arguments after the program's name. "@FILE" is replaced by the words of
// FILE (blank-separated; "double quotes" keep blanks inside a word); a
// response file that cannot be read leaves the argument as typed. Words
// read from a response file are not expanded again.
std::vector<std::string> expand_arguments(int argc, const char* const* argv);

// The words of a response file's text.
std::vector<std::string> split_words(const std::string& testo);

}  // namespace pelvaro
