// A step's result gives its value or its error, never both, and reading
// the value of an error is caught where asserts are built in.

#include "platform/errore.h"

#include <gtest/gtest.h>

#include <string>

namespace pelvaro {
namespace {

TEST(OttenutoTest, AValueOrItsErrorNeverBoth) {
  Ottenuto<std::string> valore(std::string("abc"));
  ASSERT_TRUE(valore);
  EXPECT_EQ(*valore, "abc");
  EXPECT_EQ(valore->size(), 3u);
  EXPECT_EQ(valore.errore(), Errore{});

  const Ottenuto<std::string> errore(Errore::di_sistema(5));
  EXPECT_FALSE(errore);
  EXPECT_EQ(errore.errore(), Errore::di_sistema(5));
}

TEST(OttenutoDeathTest, TheValueOfAnErrorIsNotRead) {
#ifdef NDEBUG
  GTEST_SKIP() << "built without asserts";
#else
  const Ottenuto<std::string> errore(Errore{Causa::non_trovato});
  EXPECT_DEATH(static_cast<void>(errore->size()), "the value of an error read");
#endif
}

}  // namespace
}  // namespace pelvaro
