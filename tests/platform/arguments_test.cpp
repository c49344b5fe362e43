#include "platform/arguments.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

TEST(ParoleTest, SplitsOnBlanksAndKeepsQuotedBlanks) {
  EXPECT_EQ(parole("a.bin  b.bin\n\tcodice.txt\r\n"), (std::vector<std::string>{"a.bin", "b.bin", "codice.txt"}));
  EXPECT_EQ(parole("\"con spazi.bin\" altro"), (std::vector<std::string>{"con spazi.bin", "altro"}));
  EXPECT_EQ(parole("\"\""), (std::vector<std::string>{""}));
  EXPECT_TRUE(parole(" \n ").empty());
}

TEST(EspandiArgomentiTest, AResponseFileGivesItsWordsAndAMissingOneStaysAsTyped) {
  TempDir d;
  scrivi("risposte", "uno.bin due.bin\n");
  scrivi("annidato", "@risposte");
  const char* argv[] = {"pelvaro", "@risposte", "@manca", "terzo", "@annidato", "@"};
  EXPECT_EQ(espandi_argomenti(6, argv),
            (std::vector<std::string>{"uno.bin", "due.bin", "@manca", "terzo", "@risposte", "@"}));
}

}  // namespace
}  // namespace pelvaro::test
