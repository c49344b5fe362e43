#pragma once
// Reading a record of the table back, for tests that check what was stored.

#include <cstdint>

#include "code/codice.h"

namespace pelvaro::test {

// The position held in bytes 0..6 of the record, or -1 when one of them is
// not a base-62 digit character.
std::int64_t posizione_di(const Record& record);

}  // namespace pelvaro::test
