#include "support/test_pool.h"

namespace pelvaro::test {

ThreadPool& test_pool() {
  static ThreadPool pool;
  return pool;
}

}  // namespace pelvaro::test
