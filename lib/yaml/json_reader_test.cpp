/*
 * Holds the quick JSON reader to the full reader: where readJson accepts a text, its dumped nodes
 * must equal what fullRead gives for the same text, and where it must decline, the result must be
 * empty. Fixed tables cover both sides, then size limits are tried from either side, and generated
 * documents exercise mixed nesting.
 */
#include "yaml/json_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "yaml/node_dump_for_tests.h"

namespace yaml {
namespace {

TEST(JsonReader, ReadsJsonAsTheFullReader) {
  // Numbers stay as text in the nodes, so 12345678901234567890, which is beyond int64, cannot
  // overflow here.
  const char* texts[] = {
      "{}",
      "[]",
      "{\"a\":1}",
      "{\"a\": 1, \"b\": [true, false, null], \"c\": {\"d\": \"e\"}}",
      "[{\"name\":\"case0\",\"template\":\"{{ .x }}\\n\",\"values\":{\"n\":3,\"f\":-1.5e+3}}]",
      "  [ 1 , 2 ,3 ]  \n",
      "[\n  {\n    \"a\": 1,\n    \"b\": [\n      \"x\"\n    ]\n  }\n]\n",
      "{\n\"a\": 1\n}",
      "[0, -0, 10, 0.5, 1e5, 1E-5, -2.25e+10, 12345678901234567890]",
      "[\"\", \"yes\", \"on\", \"~\", \"1.0\", \"0x1F\", \"a: b\", \"# no comment\", \"- x\"]",
      "[\"\\\"q\\\"\", \"back\\\\slash\", \"\\b\\f\\n\\r\\t\"]",
      "[\"\\u0041\\u00e9\\u20ac\\uFFFD\\u00a0\"]",
      "{\"\": \"empty key\", \"k\": {}}",
      "\"just text\"",
      "42",
      "[[[[[]]]]]",
      "[{\"a\":[{\"b\":{}}]},[]]",
  };
  for (const char* t : texts) {
    auto quick = readJson(t);
    // ASSERT leaves the test at once, as dereferencing an empty optional below would be undefined.
    ASSERT_TRUE(quick.has_value()) << t;
    EXPECT_EQ(dump(*quick), fullRead(t)) << t;
  }
}

// Texts that are no JSON, or whose YAML reading could differ: the full reader
// takes them (and reports their errors).
TEST(JsonReader, LeavesEverythingElseToTheFullReader) {
  // Many entries are one step from valid: in "[01]" the number ends after the 0, and the 1 that
  // follows is no delimiter; "[1] [2]" reads one whole value but leaves text over.
  const char* texts[] = {
      "",
      "   \n",
      "a: 1\n",
      "{a: 1}",
      "['x']",
      "[1,]",
      "[1 2]",
      "{\"a\" 1}",
      "{\"a\":}",
      "[01]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[1e]",
      "[nul]",
      "[nullx]",
      "[True]",
      "[1] [2]",
      "[1] # note",
      "[\t1]",
      "[1]\r\n",
      "[\"\\/\"]",
      "[\"\\'\"]",
      "[\"\\x41\"]",
      "[\"\\u0001\"]",
      "[\"\\ud83d\\ude00\"]",
      "[\"\\u12\"]",
      "[\"caf\xc3\xa9\"]",
      "[\"open",
      "{\"a\"\n: 1}",
      "[&a 1, *a]",
      "!!map {}",
      "--- []",
  };
  for (const char* t : texts) EXPECT_FALSE(readJson(t).has_value()) << t;
}

TEST(JsonReader, LeavesLongKeysAndDeepNestingToTheFullReader) {
  // With its quotes the key spans 1202 bytes, over the bound of 1000; the 5000-byte value below
  // passes because only keys are bounded.
  std::string longKey = "{\"" + std::string(1200, 'k') + "\": 1}";
  EXPECT_FALSE(readJson(longKey).has_value());
  std::string longValue = "{\"k\": \"" + std::string(5000, 'v') + "\"}";
  auto quick = readJson(longValue);
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(dump(*quick), fullRead(longValue));
  std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_FALSE(readJson(deep).has_value());
}

// Generated documents: containers of every size next to and inside each
// other, so that siblings and nested containers at each depth follow one
// another, read as the full reader reads them. The nesting limit is reached
// exactly as well.
TEST(JsonReader, GeneratedDocumentsReadAsTheFullReader) {
  // A fixed seed makes each run generate the same documents, so a failure can be repeated.
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The high half is used because the low bits of such a generator repeat with short periods.
    return (seed >> 16) % n;
  };
  std::function<std::string(int)> gen = [&](int depth) -> std::string {
    // From depth 5 on only the three scalar picks remain, which ends the recursion.
    uint32_t pick = depth >= 5 ? next(3) : next(6);
    if (pick == 0) return std::to_string(next(1000));
    if (pick == 1) return "\"s" + std::to_string(next(50)) + "\"";
    if (pick == 2) return next(2) ? "true" : "null";
    std::string out = pick == 3 ? "[" : "{";
    for (uint32_t i = 0, n = next(7); i < n; ++i) {
      // The line feed variant makes later nodes start on new lines, so line and column tracking is
      // tested too.
      if (i) out += next(2) ? "," : ",\n ";
      if (pick != 3) out += "\"k" + std::to_string(i) + "\": ";
      out += gen(depth + 1);
    }
    return out + (pick == 3 ? "]" : "}");
  };
  for (int round = 0; round < 300; ++round) {
    std::string t = "[" + gen(1) + ", " + gen(1) + "]";
    auto quick = readJson(t);
    ASSERT_TRUE(quick.has_value()) << t;
    EXPECT_EQ(dump(*quick), fullRead(t)) << t;
  }
  // The 512th bracket is met at depth 511 and still allowed; the scalar inside needs no further
  // level.
  std::string deepest = std::string(512, '[') + "1" + std::string(512, ']');
  auto quick = readJson(deepest);
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(dump(*quick), fullRead(deepest));
}

}  // namespace
}  // namespace yaml
