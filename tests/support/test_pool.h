#pragma once
// The pool the tests' readers, comparers and writers take their threads
// from, as a program's run does from its own; it goes, its threads with
// it, at the end of each test.

#include "platform/thread_pool.h"

namespace pelvaro::test {

ThreadPool& test_pool();

}  // namespace pelvaro::test
