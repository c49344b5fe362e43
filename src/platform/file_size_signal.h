#pragma once

namespace pelvaro {

// A write past the process's limit on the size of files (ulimit -f) then
// fails with EFBIG, which the program reports and cleans up after, instead
// of raising SIGXFSZ, which would end it without a word and leave a
// temporary file behind.
void ignore_file_size_signal();

}  // namespace pelvaro
