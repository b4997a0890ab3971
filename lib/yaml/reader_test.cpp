/*
 * Tests reading in its two stages: text into node trees, by Reader and parseDocuments, and trees
 * into values, by toValue and toNestedValue, with fromYaml going from text to value in one call.
 * Reader yields a stream one document at a time, so some tests step it with next() to see where a
 * failure appears. Other inputs lie on either side of the depth and aliasing limits.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "value/format.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

TEST(Reader, NodesCarryOneBasedPositions) {
  auto docs = parseDocuments("a:\n  - x\n  - {b: 1}\n");
  ASSERT_TRUE(docs.has_value());
  ASSERT_EQ(docs->size(), 1u);
  const Node& root = (*docs)[0];
  ASSERT_EQ(root.kind, NodeKind::Mapping);
  EXPECT_EQ(root.key(0).line, 1);
  const Node& seq = root.val(0);
  ASSERT_EQ(seq.kind, NodeKind::Sequence);
  EXPECT_EQ(seq.children[0].line, 2);
  EXPECT_EQ(seq.children[0].column, 5);
  EXPECT_EQ(seq.children[1].line, 3);
  EXPECT_TRUE(seq.children[1].flow);
}

TEST(Reader, DocumentsOfAStream) {
  struct Case {
    const char* text;
    size_t docs;
  };
  // A comment alone gives no document, but each bare "---" opens one, whose content is an empty
  // scalar.
  for (Case c : {Case{"", 0}, Case{"# comment only\n", 0}, Case{"a: 1\n", 1},
                 Case{"a: 1\n---\nb: 2\n", 2}, Case{"---\n---\n", 2}}) {
    auto docs = parseDocuments(c.text);
    ASSERT_TRUE(docs.has_value()) << c.text;
    EXPECT_EQ(docs->size(), c.docs) << c.text;
  }
}

TEST(Reader, TellsWhichDocumentFailed) {
  Reader r("a: 1\n---\nb: [1\n");
  auto first = r.next();
  ASSERT_TRUE(first.has_value() && first->has_value());
  auto second = r.next();
  ASSERT_FALSE(second.has_value());
  // Parser errors name the line as the reference library counts it (from 0, stream-wide).
  EXPECT_EQ(second.error().message(), "yaml: line 3: did not find expected ',' or ']'");
  EXPECT_FALSE(r.next().has_value());  // a failed stream stays failed
}

TEST(Reader, EmptyAndNullDocumentsGiveEmptyMaps) {
  for (const char* text : {"", "~", "---\n", "null\n"}) {
    auto v = fromYaml(text);
    ASSERT_TRUE(v.has_value()) << text;
    EXPECT_EQ(v->kind(), value::Kind::Map);
    EXPECT_TRUE(v->map().empty());
  }
}

TEST(Reader, ToValueOfNonMappingDocuments) {
  auto docs = parseDocuments("- 1\n- a\n---\nyes\n");
  ASSERT_TRUE(docs.has_value());
  auto list = toValue((*docs)[0]);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->typeName(), "[]interface {}");
  EXPECT_EQ(value::toString(*list), "[1 a]");
  auto scalar = toValue((*docs)[1]);
  ASSERT_TRUE(scalar.has_value());
  EXPECT_EQ(scalar->kind(), value::Kind::Bool);
}

TEST(Reader, HostileInputFailsCleanly) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Ten scalars in a, then nine lines from b to j that each name the line before ten times: j
  // stands for 10^10 scalars, though the text stays under a thousand bytes.
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    std::string prev(1, char(c - 1));
    laughs += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) laughs += (i ? ", *" : "*") + prev;
    laughs += "]\n";
  }
  std::vector<Case> cases = {
#if !defined(__SANITIZE_THREAD__)  // ThreadSanitizer cannot follow stacks this deep
    {std::string(20000, '[') + std::string(20000, ']'), "yaml: exceeded max depth of 10000"},
#endif
    {laughs, "yaml: document contains excessive aliasing"},
    {"a: &a [*a]\n", "yaml: anchor 'a' value contains itself"},
    {"a: *nope\n", "yaml: unknown anchor 'nope' referenced"},
    {"a: \"\xff\"\n", nullptr},
  };
  for (const Case& c : cases) {
    auto v = fromYaml(c.text);
    ASSERT_FALSE(v.has_value()) << c.text.substr(0, 40);
    if (c.error) {
      EXPECT_EQ(v.error().message(), c.error);
    }
    // Read as a stream of documents, the same input fails in parsing or in
    // converting one of its documents.
    auto docs = parseDocuments(c.text);
    // Reading only links an alias to its node and expands nothing, so the nested aliases parse and
    // must fail in toValue, while a self alias already fails in parseDocuments.
    bool allConverted =
        docs && std::ranges::all_of(*docs, [](const Node& d) { return toValue(d).has_value(); });
    EXPECT_FALSE(allConverted) << c.text.substr(0, 40);
  }
}

TEST(Reader, SelfAliasFailsTheReadUnlessDeferred) {
  const char* text = "a: &x\n  b: [*x]\n";
  Reader eager(text);
  auto failed = eager.next();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "yaml: anchor 'x' value contains itself");

  Reader deferred(text);
  // This must come before next(), which hands the flag to the linker when the document ends.
  deferred.deferSelfAliases();
  auto doc = deferred.next();
  ASSERT_TRUE(doc.has_value() && doc->has_value());
  const Node& anchored = (*doc)->val(0);
  const Node& alias = anchored.val(0).children[0];
  ASSERT_EQ(alias.kind, NodeKind::Alias);
  // Moving the root out of next() leaves its children where they are in memory, so the pointer set
  // while linking still holds.
  EXPECT_EQ(alias.target, &anchored);
  // The decoder finds it where it reaches it.
  auto v = toNestedValue(**doc);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message(), "yaml: anchor 'x' value contains itself");
}

TEST(Reader, DeepButAllowedNestingReadsAndWrites) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot record stacks this deep";
#endif
  // With the outer mapping, 9001 collections are open at once, below the limit of 10000 that
  // next() enforces.
  std::string text = "a: " + std::string(9000, '[') + std::string(9000, ']') + "\n";
  auto v = fromYaml(text);
  ASSERT_TRUE(v.has_value()) << v.error().message();
  auto out = toYaml(*v);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_TRUE(out->starts_with("a:\n- - - "));
}

TEST(Reader, ModestAliasingIsFine) {
  auto v = fromYaml("base: &b {x: 1, y: [1, 2]}\nu: *b\nv: *b\nw: {<<: *b, z: 3}\n");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  // The plain key y reads as a boolean in YAML 1.1, so it prints as true; w gets x and y from the
  // merge and adds its own z.
  EXPECT_EQ(value::toString(*v),
            "map[base:map[true:[1 2] x:1] u:map[true:[1 2] x:1] v:map[true:[1 2] x:1] "
            "w:map[true:[1 2] x:1 z:3]]");
}

}  // namespace
}  // namespace yaml
