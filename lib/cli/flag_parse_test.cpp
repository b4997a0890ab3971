/*
 * Checks option parsing through FlagSet and the integer syntax through parseGoInt. The table tests
 * build a new FlagSet for each case, because values and the form they were given under accumulate
 * in the set. Accepted input is compared by stored values and leftover arguments, rejected options
 * by exact message.
 */
#include <gtest/gtest.h>

#include "cli/flag.h"

namespace {

// Covers all four kinds, with one integer that declares a default and one that does not.
std::vector<cli::Flag> flags() {
  return {cli::StringFlag("file", "f", "load config"), cli::BoolFlag("quiet", "q", "silence"),
          cli::StringSliceFlag("selector", "l", "labels"), cli::IntFlag("timeout", "", "t", 300),
          cli::IntFlag("concurrency", "", "c")};
}

// Expected state after parsing args; options not given must hold their defaults, so timeout is 300
// in most rows.
struct Case {
  std::vector<std::string> args;
  std::string file;
  bool quiet;
  std::vector<std::string> selector;
  int64_t timeout;
  std::vector<std::string> rest;
};

// The rows include a long name behind one dash, options after "sync" left unparsed, and the
// contrast between "--", which is dropped, and "-", which stays in the rest.
TEST(FlagSetTest, ParsesGoStyleOptions) {
  const std::vector<Case> cases = {
      {{}, "", false, {}, 300, {}},
      {{"-f", "a.yaml"}, "a.yaml", false, {}, 300, {}},
      {{"--file=a.yaml", "sync"}, "a.yaml", false, {}, 300, {"sync"}},
      {{"-file", "x", "--quiet", "sync", "-q"}, "x", true, {}, 300, {"sync", "-q"}},
      {{"--quiet=false"}, "", false, {}, 300, {}},
      {{"-q=1"}, "", true, {}, 300, {}},
      {{"-l", "a=b", "-l", "c=d"}, "", false, {"a=b", "c=d"}, 300, {}},
      {{"--timeout", "0x10"}, "", false, {}, 16, {}},
      {{"--timeout=-5"}, "", false, {}, -5, {}},
      {{"--", "-q"}, "", false, {}, 300, {"-q"}},
      {{"-", "-q"}, "", false, {}, 300, {"-", "-q"}},
      {{"--file="}, "", false, {}, 300, {}},
  };
  for (const auto& c : cases) {
    // The set points into this vector, so it needs a name; a temporary would be gone before parse
    // runs.
    auto flagsHeld = flags();
    cli::FlagSet set(flagsHeld);
    auto rest = set.parse(c.args);
    ASSERT_TRUE(rest) << c.args.size() << ": " << rest.error().message();
    EXPECT_EQ(set.lookup("file")->text, c.file);
    // Looked up by its short form while the others use the long one, so both paths through find
    // are exercised.
    EXPECT_EQ(set.lookup("q")->boolean, c.quiet);
    EXPECT_EQ(set.lookup("selector")->list, c.selector);
    EXPECT_EQ(set.lookup("timeout")->integer, c.timeout);
    EXPECT_EQ(*rest, c.rest);
  }
}

// Messages name the option with a single dash however it was typed; only the bad syntax message
// quotes the whole argument. Mixing the two forms fails even for the repeatable selector.
TEST(FlagSetTest, RejectsMalformedOptions) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--nope"}, "flag provided but not defined: -nope"},
      {{"-x=1"}, "flag provided but not defined: -x"},
      {{"--file"}, "flag needs an argument: -file"},
      {{"---file"}, "bad flag syntax: ---file"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"-q=maybe"}, "invalid boolean value \"maybe\" for -q: parse error"},
      {{"--concurrency", "ten"}, "invalid value \"ten\" for flag -concurrency: parse error"},
      {{"--concurrency=99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -concurrency: value out of range"},
      {{"--file", "a", "-f", "b"}, "both forms of one option given: -file and -f"},
      {{"-l", "a=b", "--selector", "c=d"}, "both forms of one option given: -l and -selector"},
  };
  for (const auto& [args, msg] : cases) {
    auto held = flags();
    cli::FlagSet set(held);
    auto rest = set.parse(args);
    // Stops here if parsing succeeded, since there would be no error to read below.
    ASSERT_FALSE(rest) << msg;
    EXPECT_EQ(rest.error().message(), msg);
  }
}

TEST(FlagSetTest, RepeatedFormKeepsLastValue) {
  auto held = flags();
  cli::FlagSet set(held);
  // The argument list is a temporary, which is fine because the set stores copies of the texts.
  ASSERT_TRUE(set.parse({"-f", "a", "-f", "b"}));
  EXPECT_EQ(set.lookup("file")->text, "b");
  EXPECT_EQ(set.lookup("f")->setAs, "f");
  EXPECT_EQ(set.lookup("undeclared"), nullptr);
}

TEST(ParseGoIntTest, AcceptsGoSyntax) {
  const std::vector<std::pair<std::string, int64_t>> ok = {{"0", 0},
                                                           {"42", 42},
                                                           {"-42", -42},
                                                           {"+7", 7},
                                                           {"0x1F", 31},
                                                           {"0o17", 15},
                                                           {"017", 15},
                                                           {"0b101", 5},
                                                           {"1_000", 1000},
                                                           {"0x_10", 16},
                                                           {"0_17", 15},
                                                           {"9223372036854775807", INT64_MAX},
                                                           {"-9223372036854775808", INT64_MIN}};
  for (const auto& [text, want] : ok) {
    auto got = cli::parseGoInt(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(*got, want) << text;
  }
  // "08" fails because 8 is not an octal digit, "1__0" because the second underscore follows no
  // digit, and the last value is INT64_MAX + 1.
  for (std::string bad :
       {"", "-", "0x", "12a", "08", "1__0", "_1", "1_", "0x_", "9223372036854775808"})
    EXPECT_FALSE(cli::parseGoInt(bad)) << bad;
}

}  // namespace
