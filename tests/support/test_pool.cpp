#include "support/test_pool.h"

#include <gtest/gtest.h>

#include <memory>

namespace pelvaro::test {
namespace {

std::unique_ptr<ThreadPool>& pool_of_the_test() {
  static std::unique_ptr<ThreadPool> pool;
  return pool;
}

// Each test's threads end with it, as a run's do: a later test that forks
// must find no thread but its own, or the child's checker counts theirs.
class PoolPerTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { pool_of_the_test().reset(); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest);
  return true;
}();

}  // namespace

ThreadPool& test_pool() {
  static_cast<void>(registered);
  std::unique_ptr<ThreadPool>& pool = pool_of_the_test();
  if (!pool) pool = std::make_unique<ThreadPool>();
  return *pool;
}

}  // namespace pelvaro::test
