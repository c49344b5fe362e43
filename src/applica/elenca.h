#pragma once

#include <string>

#include "platform/file_system.h"

namespace pelvaro {

// Checks the code file and lists its records on standard output, one a
// line: position and value in decimal. The exit status: 0, or 1 after a
// message (what came before a fault is listed already).
int elenca(const std::string& nome, FileSystem& file_system);

}  // namespace pelvaro
