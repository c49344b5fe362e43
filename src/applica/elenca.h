#pragma once

#include <string>

#include "platform/file_system.h"

namespace pelvaro {

// Checks the code file and lists its records on standard output, one a
// line: position and value in decimal. The exit status: 0, or 1 after a
// message (what came before a fault is listed already). With
// `uscita_chiusa` (standard output was closed when the program started)
// nothing could be seen: 1, with the message, before anything is read.
int elenca(const std::string& nome, FileSystem& file_system, bool uscita_chiusa = false);

}  // namespace pelvaro
