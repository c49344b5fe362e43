#include "platform/arguments.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

TEST(SplitWordsTest, SplitsOnBlanksAndKeepsQuotedBlanks) {
  EXPECT_EQ(split_words("a.bin  b.bin\n\tcodice.txt\r\n"), (std::vector<std::string>{"a.bin", "b.bin", "codice.txt"}));
  EXPECT_EQ(split_words("\"con spazi.bin\" altro"), (std::vector<std::string>{"con spazi.bin", "altro"}));
  EXPECT_EQ(split_words("\"\""), (std::vector<std::string>{""}));
  EXPECT_TRUE(split_words(" \n ").empty());
}

TEST(ExpandArgumentsTest, AResponseFileGivesItsWordsAndAMissingOneStaysAsTyped) {
  TempDir d;
  scrivi("risposte", "uno.bin due.bin\n");
  scrivi("annidato", "@risposte");
  const char* argv[] = {"pelvaro", "@risposte", "@manca", "terzo", "@annidato", "@"};
  EXPECT_EQ(expand_arguments(6, argv),
            (std::vector<std::string>{"uno.bin", "due.bin", "@manca", "terzo", "@risposte", "@"}));
}

}  // namespace
}  // namespace pelvaro::test
