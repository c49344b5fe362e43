#include "platform/options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace pelvaro {
namespace {

using Words = std::vector<std::string>;

enum : int { kA = 256, kB, kVerify, kVersion, kUndo };

// A set that has what each program needs: short forms, a value, two long
// names with one start.
constexpr std::array<OptionSpec, 5> kSpecs{{
    {"alfa", 'a', false, kA},
    {"beta", 'b', false, kB},
    {"verifica", 0, false, kVerify},
    {"version", 0, false, kVersion},
    {"annulla", 'u', true, kUndo},
}};

struct Case {
  Words words;
  std::vector<GivenOption> options;
  Words names;
  std::string error;  // as option_error_text says it
};

TEST(OptionsTest, WordsAsGnuProgramsTakeThem) {
  const Case cases[] = {
      {{}, {}, {}, ""},
      {{"x", "y"}, {}, {"x", "y"}, ""},
      // among the names, in the order given, repeats kept
      {{"x", "-a", "y", "--beta", "-a"}, {{kA, ""}, {kB, ""}, {kA, ""}}, {"x", "y"}, ""},
      {{"-ab", "x"}, {{kA, ""}, {kB, ""}}, {"x"}, ""},
      // "--" ends them; "-" is a name; after "--" a second "--" is a name
      {{"-a", "--", "-b", "--", "-"}, {{kA, ""}}, {"-b", "--", "-"}, ""},
      {{"-", "x"}, {}, {"-", "x"}, ""},
      // values: joined, apart, or glued to the short form; a value that looks like an option
      {{"--annulla=U", "x"}, {{kUndo, "U"}}, {"x"}, ""},
      {{"--annulla", "--alfa", "x"}, {{kUndo, "--alfa"}}, {"x"}, ""},
      {{"-uU", "x"}, {{kUndo, "U"}}, {"x"}, ""},
      {{"-u", "-a"}, {{kUndo, "-a"}}, {}, ""},
      {{"--annulla="}, {{kUndo, ""}}, {}, ""},
      // prefixes
      {{"--al", "--b", "--verif", "--vers", "--ann", "V"}, {{kA, ""}, {kB, ""}, {kVerify, ""}, {kVersion, ""}, {kUndo, "V"}}, {}, ""},
      // mistakes; the parse goes on past them
      {{"-x", "-a"}, {{kA, ""}}, {}, "opzione sconosciuta '-x'"},
      {{"-ax"}, {{kA, ""}}, {}, "opzione sconosciuta '-x'"},
      {{"--gamma", "x"}, {}, {"x"}, "opzione sconosciuta '--gamma'"},
      {{"--gamma=1"}, {}, {}, "opzione sconosciuta '--gamma=1'"},
      {{"--ver", "-b"}, {{kB, ""}}, {}, "opzione ambigua '--ver' (--verifica, --version)"},
      {{"--alfa=1"}, {}, {}, "l'opzione '--alfa' non vuole un valore"},
      {{"--al=1"}, {}, {}, "l'opzione '--alfa' non vuole un valore"},
      {{"x", "--annulla"}, {}, {"x"}, "l'opzione '--annulla' vuole un valore"},
      {{"-u"}, {}, {}, "l'opzione '-u' vuole un valore"},
      {{"-x", "-y"}, {}, {}, "opzione sconosciuta '-x'"},  // the first one is named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const ParsedOptions p = parse_options(c.words, kSpecs);
    EXPECT_EQ(p.options, c.options);
    EXPECT_EQ(p.names, c.names);
    EXPECT_EQ(p.error ? option_error_text(*p.error) : "", c.error);
  }
}

// The library keeps its place between calls: every parse starts afresh.
TEST(OptionsTest, EachParseStartsAfresh) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(parse_options({"-ab", "x", "-a"}, kSpecs).options.size(), 3u);
    EXPECT_EQ(parse_options({"x", "-a"}, kSpecs).names, Words{"x"});
  }
  EXPECT_TRUE(parse_options({"x", "--alfa"}, kSpecs).has(kA));
  EXPECT_FALSE(parse_options({"x", "--alfa"}, kSpecs).has(kB));
}

}  // namespace
}  // namespace pelvaro
