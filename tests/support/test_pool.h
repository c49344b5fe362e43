#pragma once
// The pool the tests' readers, comparers and writers take their threads
// from, as a program's run does from its own.

#include "platform/thread_pool.h"

namespace pelvaro::test {

ThreadPool& test_pool();

}  // namespace pelvaro::test
