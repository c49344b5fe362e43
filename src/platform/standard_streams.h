#pragma once

#include <string>

namespace pelvaro {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, before
// anything else is opened: otherwise a code file could land on descriptor 1
// and take in the screen text meant for standard output.
void open_standard_streams();

// Whether descriptor 1 is closed now: asked before open_standard_streams,
// which would put /dev/null there, where output would be lost unseen.
bool standard_output_closed();
// Whether standard output is a terminal (else a file or a pipe a script reads).
bool standard_output_is_terminal();
// Whether standard input is a terminal (else a file or a pipe).
bool standard_input_is_terminal();
// Whether standard output is an ordinary file and `path` leads to it (as
// /dev/stdout does, or the file's own name): what is written under that
// name replaces what standard output would say.
bool standard_output_is_file(const std::string& path);

}  // namespace pelvaro
