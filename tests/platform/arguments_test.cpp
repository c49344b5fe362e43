/*
 * Checks how a command line becomes a list of words: text is split on blanks outside quotes, and
 * an argument of the form @name is replaced by the words of that file. Failures come back as a
 * path with its cause, beside the words. The cases run on real files, named relative to the
 * working directory.
 */
#include "platform/arguments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace pelvaro::test {
namespace {

TEST(SplitWordsTest, SplitsOnBlanksAndKeepsQuotedBlanks) {
  EXPECT_EQ(split_words("a.bin  b.bin\n\tcodice.txt\r\n"), (std::vector<std::string>{"a.bin", "b.bin", "codice.txt"}));
  EXPECT_EQ(split_words("\"con spazi.bin\" altro"), (std::vector<std::string>{"con spazi.bin", "altro"}));
  // An empty pair of quotes is still a word, while blanks alone give none.
  EXPECT_EQ(split_words("\"\""), (std::vector<std::string>{""}));
  EXPECT_TRUE(split_words(" \n ").empty());
}

TEST(ExpandArgumentsTest, AResponseFileGivesItsWordsWhichAreNotExpandedAgain) {
  TempDir d;
  scrivi("risposte", "uno.bin due.bin\n");
  scrivi("annidato", "@risposte");
  // The program name is dropped, and a lone @ names no file, so it stays a word.
  const char* argv[] = {"pelvaro", "@risposte", "terzo", "@annidato", "@"};
  const ExpandedArguments a = expand_arguments(5, argv);
  EXPECT_FALSE(a.error.has_value());
  EXPECT_EQ(a.words, (std::vector<std::string>{"uno.bin", "due.bin", "terzo", "@risposte", "@"}));
}

// Every way a response file cannot be taken names its cause, and none of
// them waits: a FIFO is refused before it is opened.
TEST(ExpandArgumentsTest, AResponseFileThatCannotBeTakenSaysWhy) {
  TempDir d;
  scrivi("grande", std::string(kMaxResponseFile + 1, ' '));
  // Exactly the limit: kMaxResponseFile - 5 blanks plus the 5 bytes of a.bin, placed last so that
  // a short read would lose it.
  scrivi("al_limite", std::string(kMaxResponseFile - 5, ' ') + "a.bin");
  // The length is given (5 + 1 + 7 = 13) because construction from the bare literal would stop at
  // the null byte.
  scrivi("nullo", std::string("a.bin\0X b.bin", 13));
  ASSERT_EQ(::mkfifo("tubo", 0644), 0);
  ASSERT_EQ(::mkdir("cartella", 0755), 0);
  struct Case {
    const char* word;
    std::optional<Errore> error;
  };
  const Case cases[] = {
      {"@manca", Errore::di_sistema(ENOENT)},
      {"@cartella", Errore::di_sistema(EISDIR)},
      {"@tubo", Errore{Causa::non_ordinario, 0}},
      {"@/dev/null", Errore{Causa::non_ordinario, 0}},
      {"@grande", Errore{Causa::troppo_grande, 0}},
      {"@nullo", Errore{Causa::byte_nullo, 0}},
      {"@al_limite", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const char* argv[] = {"pelvaro", "primo", c.word};
    const ExpandedArguments a = expand_arguments(3, argv);
    if (!c.error) {
      EXPECT_FALSE(a.error.has_value());
      EXPECT_EQ(a.words, (std::vector<std::string>{"primo", "a.bin"}));
      continue;
    }
    ASSERT_TRUE(a.error.has_value());
    // The path is reported without its @.
    EXPECT_EQ(a.error->path, std::string(c.word + 1));
    EXPECT_EQ(a.error->errore, *c.error);
  }
}

}  // namespace
}  // namespace pelvaro::test
