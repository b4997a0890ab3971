/*
 * Checks mergeOverride through the text that toString prints for the merged map. Small builders
 * make the values: M a map with text keys, A one whose keys are Values, so both map forms meet in
 * the merges. One test runs single merges from a table; the other folds two sources into one
 * accumulator and then looks at the first source again.
 */
#include "value/merge.h"

#include <gtest/gtest.h>

#include "value/format.h"

namespace value {
namespace {

Value S(const char* s) { return Value::String(s); }
Value I(int64_t i) { return Value::Int(i); }
Value M(std::vector<std::pair<std::string, Value>> kv) {
  Map m;
  for (auto& [k, v] : kv) m.emplace(k, v);
  return Value::FromMap(std::move(m));
}
// A nested mapping as the YAML reader makes it.
Value A(std::vector<std::pair<Value, Value>> kv) {
  AnyMap m;
  for (auto& [k, v] : kv) m.set(k, v);
  return Value::FromAnyMap(std::move(m));
}

TEST(Merge, OverrideRules) {
  struct Case {
    const char* name;
    Value dst, src;
    const char* want;
  };
  // The wanted text depends on key order too: a bool key prints before an int key, hence
  // map[true:y 1:uno]. An empty text prints as nothing, hence c:].
  const Case cases[] = {
      {"new key added", M({{"a", I(1)}}), M({{"b", I(2)}}), "map[a:1 b:2]"},
      {"scalar replaced", M({{"a", I(1)}}), M({{"a", S("x")}}), "map[a:x]"},
      {"null ignored", M({{"a", I(1)}}), M({{"a", Value()}}), "map[a:1]"},
      {"empty values replace", M({{"a", I(1)}, {"b", Value::Bool(true)}, {"c", S("x")}}),
       M({{"a", I(0)}, {"b", Value::Bool(false)}, {"c", S("")}}), "map[a:0 b:false c:]"},
      {"list replaced whole", M({{"l", Value::FromList({I(1), I(2)})}}),
       M({{"l", Value::FromList({I(3)})}}), "map[l:[3]]"},
      {"map into absent key", M({}), M({{"db", A({{S("host"), S("h")}})}}), "map[db:map[host:h]]"},
      {"nested maps merge", M({{"db", A({{S("host"), S("h1")}, {S("port"), I(5432)}})}}),
       M({{"db", A({{S("host"), S("h2")}})}}), "map[db:map[host:h2 port:5432]]"},
      {"deeper nesting", M({{"a", A({{S("b"), A({{S("c"), I(1)}, {S("d"), I(2)}})}})}}),
       M({{"a", A({{S("b"), A({{S("c"), I(9)}})}})}}), "map[a:map[b:map[c:9 d:2]]]"},
      {"map does not replace text", M({{"a", S("text")}}), M({{"a", A({{S("x"), I(1)}})}}),
       "map[a:text]"},
      {"map does not replace list", M({{"a", Value::FromList({I(1)})}}),
       M({{"a", M({{"x", I(1)}})}}), "map[a:[1]]"},
      {"map does not replace null", M({{"a", Value()}}), M({{"a", A({{S("x"), I(1)}})}}),
       "map[a:<nil>]"},
      {"text replaces map", M({{"a", A({{S("x"), I(1)}})}}), M({{"a", S("t")}}), "map[a:t]"},
      {"non-text keys below the top", M({{"a", A({{I(1), S("one")}})}}),
       M({{"a", A({{I(1), S("uno")}, {Value::Bool(true), S("y")}})}}), "map[a:map[true:y 1:uno]]"},
      {"text-keyed map into nested map", M({{"a", A({{S("x"), I(1)}})}}),
       M({{"a", M({{"y", I(2)}})}}), "map[a:map[x:1 y:2]]"},
  };
  // Each case is merged in place: map() yields a writable map even through the const table, so a
  // case's dst serves for one merge only.
  for (const Case& c : cases) {
    mergeOverride(c.dst.map(), c.src.map());
    EXPECT_EQ(toString(c.dst), c.want) << c.name;
  }
}

TEST(Merge, LaterFilesOverrideEarlierOnesKeyByKey) {
  Value acc = Value::NewMap();
  Value first = M(
      {{"db", A({{S("host"), S("a")}, {S("user"), S("u")}})}, {"tags", Value::FromList({S("x")})}});
  Value second = M({{"db", A({{S("host"), S("b")}})}, {"tags", Value::FromList({})}});
  // Merging into an empty map makes acc take copies of the first source's nested maps, and the
  // second merge then changes those copies.
  mergeOverride(acc.map(), first.map());
  mergeOverride(acc.map(), second.map());
  // Inside db the host is replaced and the user survives, but tags becomes the empty list because
  // lists are not merged.
  EXPECT_EQ(toString(acc), "map[db:map[host:b user:u] tags:[]]");
  EXPECT_EQ(toString(first), "map[db:map[host:a user:u] tags:[x]]");  // sources stay as read
}

}  // namespace
}  // namespace value
