#pragma once

namespace pelvaro {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, before
// anything else is opened: otherwise a code file could land on descriptor 1
// and take in the screen text meant for standard output.
void open_standard_streams();

}  // namespace pelvaro
