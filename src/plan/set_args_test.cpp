#include "plan/set_args.h"

#include <gtest/gtest.h>

#include "yaml/yaml.h"

namespace state {
namespace {

// What `arg` sets, as the YAML a values file would hold.
std::string setsAsYaml(std::string_view arg) {
  auto pieces = readSetArgument(arg);
  if (!pieces) return "error: " + pieces.error().message();
  value::Map m;
  for (const auto& p : *pieces) {
    if (p.indexed) return "indexed";
    setPiece(m, p);
  }
  auto doc = yaml::toYaml(asValuesFileValue(value::Value::FromMap(std::move(m))));
  return doc ? *doc : "error: " + doc.error().message();
}

TEST(SetArguments, TypedAndEscapedAsHelmReadsThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a=x", "a: x\n"},
      {"a.b=x\\,y", "a:\n  b: x,y\n"},
      {"a\\.b=1", "a.b: 1\n"},
      {"t=True,f=FALSE,x=Null", "f: false\nt: true\nx: null\n"},
      {"z=0,lead=0042,neg=-7,plus=+7", "lead: \"0042\"\nneg: -7\nplus: 7\nz: 0\n"},
      // Past 64 bits, or not a whole number: text, as --set keeps it.
      {"big=9223372036854775808,f=1.5", "big: \"9223372036854775808\"\nf: \"1.5\"\n"},
      // Helm reads a values file's numbers as floating point (1.2345678e+07).
      {"pin=12345678,small=999999", "pin: \"12345678\"\nsmall: 999999\n"},
      {"l={a,2,b\\,c}", "l:\n- a\n- 2\n- b,c\n"},
      {"e=", "e: \"\"\n"},
      {"a=b=c", "a: b=c\n"},
      {"m\\{x\\}={\\{1\\}}", "m{x}:\n- '{1}'\n"},
      {"a\\b=c\\d", "ab: cd\n"},
      // Later pieces win; maps on the way are kept or made.
      {"a.b=1,a.c=2,a.b=3", "a:\n  b: 3\n  c: 2\n"},
      {"a=1,a.b=2", "a:\n  b: 2\n"},
      {"h[0].pw=x", "indexed"},
      {"a", "error: key \"a\" has no value"},
      {"a,b=1", "error: key \"a\" has no value (cannot end with ,)"},
      {"a=x\\", "error: key \"a\" has no value"},
      {"l={a,b", "error: list must terminate with '}'"},
  };
  for (const auto& [arg, want] : cases) EXPECT_EQ(setsAsYaml(arg), want) << arg;
}

TEST(SetArguments, OverlapIsAPathPrefix) {
  auto piece = [](std::string_view arg) { return readSetArgument(arg)->at(0); };
  EXPECT_TRUE(overlaps(piece("a.b=1"), piece("a.b=2")));
  EXPECT_TRUE(overlaps(piece("a=1"), piece("a.b.c=2")));
  EXPECT_TRUE(overlaps(piece("a.b.c=1"), piece("a=2")));
  EXPECT_FALSE(overlaps(piece("a.b=1"), piece("a.c=2")));
  EXPECT_FALSE(overlaps(piece("ab=1"), piece("a=2")));
  // An indexed name overlaps by the keys before its index.
  EXPECT_TRUE(overlaps(piece("h[0].pw=1"), piece("h=2")));
}

}  // namespace
}  // namespace state
