#pragma once
// Code files for tests in the records' own type, built and read back by
// the format's builder and decoder (support/formato_codice.h).

#include <cstdint>
#include <string>
#include <vector>

#include "code/lettore_codice.h"

namespace pelvaro::test {

// Full blocks, then the rest in a last block (empty when the count is a
// multiple of 30); with fine, then 0xFE (save mode), without it as the
// per-file code files of directory mode.
std::string codice_di_prova(const std::vector<Correzione>& record, bool fine = true);

// The records of a sound code file, read the slow way; throws on anything
// it does not understand.
std::vector<Correzione> record_di_prova(const std::string& codice);

}  // namespace pelvaro::test
