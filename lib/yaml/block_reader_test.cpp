/*
 * Holds the quick reader to the full reader's results by comparing text dumps of the two node
 * trees. A text the quick reader declines passes the comparison unseen, so each test also needs
 * proof that texts do get through: the fixed cases name some that must be taken, and the random
 * tests count how many were. The random tests build texts from pools whose plain entries come
 * first and are drawn more often. The last test makes the same comparison on what parseDocuments
 * returns.
 */
#include "yaml/block_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "yaml/node_dump_for_tests.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

// Whatever the quick reader takes, it reads as the full reader does.
void expectSameAsFull(std::string_view text) {
  auto quick = readPlainBlock(text);
  // An empty result is a valid answer for text outside the subset, so it is not a failure here. A
  // reader that declined everything would pass every call.
  if (quick) {
    EXPECT_EQ(dump(*quick), fullRead(text)) << text;
  }
}

TEST(BlockReader, ReadsPlainBlockTextAsTheFullReader) {
  const char* taken[] = {
      "a: 1\n",
      "a: 1",
      "a: b\nc: d\n",
      "  a: 1\n  b: 2\n",
      "a:\n  b: 1\n  c:\n    - x\n    - y\n",
      "- a\n- b\n",
      "- a: 1\n  b: 2\n- c: 3\n",
      "-   a: 1\n    b: 2\n",
      "releases:\n  - name: r1\n    labels:\n      tier: web\n    values:\n      - v/{{ x }}.yaml\n"
      "      - replicas: 2\n        index: 0\n",
      "a: \"q\"\nb: 'it''s'\nc: ''\nd: \"\"\n",
      "a: b # comment\n# whole line\n\n   \nc: d#e\n",
      "url: http://example.test:80/x\nk:v: 1\na b: c d  \n",
      "a: \"x\"  # after a quote\n- b\n",
      "a: {{ .Values.x }}\n",
      "a: b, c [d] {e}\n",
      "a:\n  - - x\n",
      "- -1\n",
      "a: b\n  c: d\n",
      "a: b\nc\n",
      "- a\n b\n",
      "- a: b\n c: d\n",
      "a:\n- b\n",
      "a:\nb: 1\n",
      "a:\n",
      "a:",
      "a: # c\nb: 1\n",
      "a:\n  b:\nc: 1\n",
      "- a:\n- b\n",
      "- a:\n  b:\n",
      "a:\n  # c\n",
      "a:  \n  b: 1\n",
      "a: |\n  x\n",
      "a: &x 1\nb: *x\n",
      "a: !!str 1\n",
      "a: [1, 2]\n",
      "a: \"b\\n\"\n",
      "a: 'unclosed\n",
      "a: b: c\n",
      "a : b\n",
      "\"a\": b\n",
      "? a\n: b\n",
      "---\na: 1\n",
      "a: 1\n...\n",
      "%YAML 1.1\n---\na: 1\n",
      "a:\tb\n",
      "a: b\r\n",
      "a: caf\xc3\xa9\n",
      "plain scalar\n",
      "",
      "# only a comment\n",
      "a: 1\n  # indented comment\nb: 2\n",
      "a: @x\n",
      "a: `x`\n",
      "a: %x\n",
      "-\n  a: 1\n",
      "- # c\n  a: 1\n",
      "a: 1\n a: 2\n",
      "a:\n    b: 1\n  c: 2\n",
      "key: \"v\" x\n",
      "key: 'v'x\n",
      "- \"a\": b\n",
      "a: []\nb: {}\n",
      "- []\n- {}\n",
      "a: [] # none\n",
      "a: []#c\n",
      "a: [ ]\n",
      "a: []x\n",
      "a: {}}\n",
      "a: [\n",
      // Flow collections on one line.
      "labels: {tier: t3, idx: \"17\"}\n",
      "a: [x, 'it''s', \"q\", [1, 2], {k: v}]  # c\n",
      "- {a: 1, b: [x]}\n- [ a , b ]\n",
      "a: {'k': v, \"q k\": [], e: {}}\n",
      "a: {b: c d  , e: f}\n",
      "a: [a b, c-d, x?y, ~, null, 1.5]\n",
      "a: {b: http://x}\n",
      "a: {b:c}\n",
      "a: {b : c}\n",
      "a: {b, c}\n",
      "a: {b: }\n",
      "a: [a,]\n",
      "a: [a,,b]\n",
      "a: [a: b]\n",
      "a: [\"a\": b]\n",
      "a: [-1, -x]\n",
      "a: [a #c]\n",
      "a: [a\n  , b]\n",
      "a: {b: [c}\n",
      "a: [{b: c]}\n",
      "a: [\"x\\ny\"]\n",
      "a: ['x\n",
      "a: [a]b\n",
      "a: [a] b\n",
      "a: {[a]: b}\n",
      "a: [&x a, *x]\n",
      "a: [!t a]\n",
      "a: [a b]\n  c: d\n",
      "a: [a]\nb: {c: [d, {e: f}]}\n",
  };
  // This loop checks agreement alone; whether a text is taken at all is checked only for the short
  // list that follows.
  for (const char* text : taken) expectSameAsFull(text);
  // The state files of the benchmark and the common hand-written shapes are taken.
  for (const char* text :
       {"a: 1\n", "- a: 1\n  b: 2\n", "a:\n  - \"x\"\n", "a:\nb: 1\n", "a: []\nb: {}\n",
        "labels: {tier: t3, idx: \"17\"}\n", "- [a, {b: 'c'}]\n"})
    EXPECT_TRUE(readPlainBlock(text).has_value()) << text;
}

// Random texts over the characters and shapes that decide between the two
// readers: whatever the quick reader takes must come out alike.
TEST(BlockReader, RandomTextsReadAlike) {
  // The fixed seed repeats the same draws on each run with a given standard library, so a failing
  // text can be reproduced.
  std::mt19937 rng(7);
  auto any = [&](const std::vector<std::string>& from) {
    // The pool must not be empty, since size() - 1 would wrap around to a huge upper bound.
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  // Lines of block YAML that mostly nest as they should, with scalars that
  // end, or seem to end, in every way a line can.
  const std::vector<std::string> keys = {"a",  "b",     "key", "a b", "k:v",  "x-y", "{k}",
                                         "-k", "\"q\"", "a#b", "? a", "&a k", "k ",  "1"};
  // Order matters: the first eight are the plain draws, so a new value that the quick reader
  // declines belongs after them.
  const std::vector<std::string> values = {
      "1",    "v",    "a b", "'s'",      "'it''s'", "\"d\"",        "\"\"",  "''",       "x #c",
      "x#c",  "a: b", "a:b", "v  ",      "[1]",     "{a: 1}",       "&a v",  "*a",       "!t v",
      "|",    "-1",   "- x", "\"a\\n\"", "'open",   "\"open",       "'a' x", "\"a\" #c", "{{ x }}",
      "a, b", "@x",   "%x",  "`x`",      "~",       "http://h:1/p", "v:",    "#c",       "",
      "a  b", "[]",   "{}",  "[] #c",    "[]#c",    "{ }",          "[]]"};
  // Repeated entries weight the draw. K and V are placeholders for a key and a value, and the
  // first seven shapes are the usual ones.
  const std::vector<std::string> shapes = {
      "K: V", "K: V", "K:", "- V", "- V", "- K: V", "- K:", "-", "# c", "", "V", "---", "- - V"};
  // Three draws in four come from the first `plain` entries, the rest from the whole pool. `plain`
  // must lie between 1 and the pool's size.
  auto mostly = [&](const std::vector<std::string>& from, size_t plain) {
    return std::uniform_int_distribution<int>(0, 3)(rng) != 0
               ? from[std::uniform_int_distribution<size_t>(0, plain - 1)(rng)]
               : any(from);
  };
  int taken = 0;
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    int indent = std::uniform_int_distribution<int>(0, 1)(rng) * 2;
    for (int n = std::uniform_int_distribution<int>(1, 8)(rng); n > 0; --n) {
      std::string line = mostly(shapes, 7);
      // The search restarts at the front after each replacement, so no key may contain a capital
      // K, or the loop might not end. A capital V in a key would be filled in by the next loop.
      for (size_t at; (at = line.find('K')) != std::string::npos;)
        line.replace(at, 1, mostly(keys, 4));
      for (size_t at; (at = line.find('V')) != std::string::npos;)
        line.replace(at, 1, mostly(values, 8));
      text += std::string(size_t(indent), ' ') + line + "\n";
      // A key or an entry without a value on its line opens a block below.
      bool opens = line.ends_with(":") || line == "-";
      int step = std::stoi(any({"0", "0", "-2", "-4", "2", "1", "-1"}));
      // Three times in four the next line goes two columns deeper; otherwise the step drawn above
      // stands, even when it leaves the block empty or misaligned.
      if (opens) step = std::uniform_int_distribution<int>(0, 3)(rng) ? 2 : step;
      // After "- a: 1" at column 0, a step of 2 puts the next line at column 2, right under the
      // key, where the entry's mapping can go on.
      if (line.starts_with("- ") && !opens && step > 0) step = 2;
      // A negative indent would become an enormous length in the size_t cast above.
      indent = std::max(0, indent + step);
    }
    if (readPlainBlock(text)) ++taken;
    expectSameAsFull(text);
  }
  // The draw must reach the quick reader often enough to mean something.
  EXPECT_GT(taken, 3000) << taken;
}

// Random flow collections as values, of entries that the quick reader takes
// and of the characters and spacings just outside what it takes.
TEST(BlockReader, RandomFlowCollectionsReadAlike) {
  std::mt19937 rng(11);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  // True once in `in` draws on average; `in` must be at least 1.
  auto chance = [&](int in) { return std::uniform_int_distribution<int>(0, in - 1)(rng) == 0; };
  // Mostly one of the first `plain` (taken) entries, else any.
  auto mostly = [&](const std::vector<std::string>& from, size_t plain) {
    return chance(8) ? pick(from) : from[std::uniform_int_distribution<size_t>(0, plain - 1)(rng)];
  };
  const std::vector<std::string> scalars = {
      "a",  "b c", "x-y",     "1",   "-1",   "'s'",      "'it''s'", "\"d\"", "\"\"",
      "''", "~",   "a:b",     "a#b", "a #b", "\"a\\n\"", "&a v",    "*a",    "!t v",
      "?",  "? a", "a?",      "v  ", " v",   "%x",       "@x",      "a'b",   "a\"b",
      "|",  "a|b", "{{ x }}", ">",   "-",    "a b  c"};
  const std::vector<std::string> seps = {", ", ", ", ",", " , ", ",  ", ",, ", " ,"};
  const std::vector<std::string> colons = {": ", ": ", ":", " : ", ":  "};
  // A std::function, so that the lambda can call itself by name for nested collections.
  std::function<std::string(int)> flowText = [&](int depth) -> std::string {
    bool map = chance(2);
    std::string s = map ? "{" : "[";
    if (chance(6)) s += " ";
    int n = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int k = 0; k < n; ++k) {
      if (k > 0) s += mostly(seps, 2);
      if (map) s += mostly(scalars, 11) + mostly(colons, 2);
      // Nesting stops at depth 3, so brackets go at most four deep and the recursion ends.
      s += depth < 3 && chance(4) ? flowText(depth + 1) : mostly(scalars, 11);
    }
    if (chance(20)) s += ",";
    if (chance(6)) s += " ";
    // About one collection in fifty stays open, inner ones included.
    return s + (chance(50) ? "" : map ? "}" : "]");
  };
  // The last two tails add a line. "\n- y" is a further entry after a sequence item, but does not
  // fit below a mapping's key.
  const std::vector<std::string> tails = {"", "", "", " # c", "#c", " x", "\n  more: 1", "\n- y"};
  int taken = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text;
    // Chosen once per text, so its entries are all items or all keys; counting n down keeps those
    // keys distinct.
    bool seq = chance(3);
    for (int n = std::uniform_int_distribution<int>(1, 3)(rng); n > 0; --n) {
      std::string v = flowText(0) + pick(tails);
      text += seq ? "- " + v + "\n" : "k" + std::to_string(n) + ": " + v + "\n";
    }
    if (readPlainBlock(text)) ++taken;
    expectSameAsFull(text);
  }
  // At least a tenth of the texts must be taken, or the comparisons above would cover too little.
  EXPECT_GT(taken, 3000) << taken;
}

TEST(BlockReader, ParseDocumentsGivesTheFullReadersTree) {
  auto docs = parseDocuments("a:\n  - x\n  - y: 1\n");
  // ASSERT leaves the test on failure, which keeps the lines below from reading an empty result or
  // a missing first document.
  ASSERT_TRUE(docs.has_value());
  ASSERT_EQ(docs->size(), 1u);
  EXPECT_EQ(dump((*docs)[0]), fullRead("a:\n  - x\n  - y: 1\n"));
}

}  // namespace
}  // namespace yaml
