#include "yaml/block_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "yaml/node_dump_for_tests.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

// Whatever the quick reader takes, it reads as the full reader does.
void expectSameAsFull(std::string_view text) {
  auto quick = readPlainBlock(text);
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
  };
  for (const char* text : taken) expectSameAsFull(text);
  // The state files of the benchmark and the common hand-written shapes are taken.
  for (const char* text :
       {"a: 1\n", "- a: 1\n  b: 2\n", "a:\n  - \"x\"\n", "a:\nb: 1\n", "a: []\nb: {}\n"})
    EXPECT_TRUE(readPlainBlock(text).has_value()) << text;
}

// Random texts over the characters and shapes that decide between the two
// readers: whatever the quick reader takes must come out alike.
TEST(BlockReader, RandomTextsReadAlike) {
  std::mt19937 rng(7);
  auto any = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
  };
  // Lines of block YAML that mostly nest as they should, with scalars that
  // end, or seem to end, in every way a line can.
  const std::vector<std::string> keys = {"a",  "b",     "key", "a b", "k:v",  "x-y", "{k}",
                                         "-k", "\"q\"", "a#b", "? a", "&a k", "k ",  "1"};
  const std::vector<std::string> values = {
      "1",    "v",    "a b", "'s'",      "'it''s'", "\"d\"",        "\"\"",  "''",       "x #c",
      "x#c",  "a: b", "a:b", "v  ",      "[1]",     "{a: 1}",       "&a v",  "*a",       "!t v",
      "|",    "-1",   "- x", "\"a\\n\"", "'open",   "\"open",       "'a' x", "\"a\" #c", "{{ x }}",
      "a, b", "@x",   "%x",  "`x`",      "~",       "http://h:1/p", "v:",    "#c",       "",
      "a  b", "[]",   "{}",  "[] #c",    "[]#c",    "{ }",          "[]]"};
  const std::vector<std::string> shapes = {
      "K: V", "K: V", "K:", "- V", "- V", "- K: V", "- K:", "-", "# c", "", "V", "---", "- - V"};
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
      for (size_t at; (at = line.find('K')) != std::string::npos;)
        line.replace(at, 1, mostly(keys, 4));
      for (size_t at; (at = line.find('V')) != std::string::npos;)
        line.replace(at, 1, mostly(values, 8));
      text += std::string(size_t(indent), ' ') + line + "\n";
      // A key or an entry without a value on its line opens a block below.
      bool opens = line.ends_with(":") || line == "-";
      int step = std::stoi(any({"0", "0", "-2", "-4", "2", "1", "-1"}));
      if (opens) step = std::uniform_int_distribution<int>(0, 3)(rng) ? 2 : step;
      if (line.starts_with("- ") && !opens && step > 0) step = 2;
      indent = std::max(0, indent + step);
    }
    if (readPlainBlock(text)) ++taken;
    expectSameAsFull(text);
  }
  // The draw must reach the quick reader often enough to mean something.
  EXPECT_GT(taken, 3000) << taken;
}

TEST(BlockReader, ParseDocumentsGivesTheFullReadersTree) {
  auto docs = parseDocuments("a:\n  - x\n  - y: 1\n");
  ASSERT_TRUE(docs.has_value());
  ASSERT_EQ(docs->size(), 1u);
  EXPECT_EQ(dump((*docs)[0]), fullRead("a:\n  - x\n  - y: 1\n"));
}

}  // namespace
}  // namespace yaml
