/*
 * Checks that unsharedCopy separates a copy from its source while keeping the source's inner
 * structure. One test edits a nested sample at several depths and compares rendered text; the
 * other looks at container identity for a nil map, a shared map and a list that holds itself.
 */
#include <gtest/gtest.h>

#include "value/format.h"
#include "value/value.h"

namespace value {
namespace {

Value S(const char* s) { return Value::String(s); }

// {"top": 1, "m": {"list": [{"k": "v"}]}, "any": {1: "one"}, "strs": ["a"]}
Value sample() {
  AnyMap item;
  item.set(S("k"), S("v"));
  AnyMap any;
  any.set(Value::Int(1), S("one"));
  Map inner{{"list", Value::FromList({Value::FromAnyMap(std::move(item))})}};
  Map top{{"top", Value::Int(1)},
          {"m", Value::FromMap(std::move(inner))},
          {"any", Value::FromAnyMap(std::move(any))},
          {"strs", Value::FromList({S("a")}, GoType::String)}};
  return Value::FromMap(std::move(top));
}

TEST(UnsharedCopy, ChangesAtAnyDepthStayOnTheirSide) {
  Value orig = sample();
  const std::string before = toString(orig);
  Value copy = unsharedCopy(orig);
  EXPECT_EQ(toString(copy), before);
  // The element type is held beside the storage, so it has to survive the storage being replaced.
  EXPECT_EQ(copy.map().at("strs").typeName(), "[]string");
  copy.map()["top"] = Value::Int(2);
  copy.map().at("m").map().at("list").list()[0].anyMap().set(S("k"), S("changed"));
  copy.map().at("m").map().at("list").list().push_back(Value());
  copy.map().at("any").anyMap().set(Value::Int(2), S("two"));
  EXPECT_EQ(toString(orig), before);
  // Now the source changes and the copy must keep its entry, so independence is checked both ways.
  orig.map().erase("top");
  EXPECT_EQ(copy.map().count("top"), 1u);
}

TEST(UnsharedCopy, KeepsNilMapsAndSharingWithin) {
  EXPECT_TRUE(unsharedCopy(Value::NilMap()).isNilMap());
  Value shared = Value::NewMap();
  Value outer = Value::FromList({shared, shared});
  outer.list().push_back(outer);  // a cycle through the list itself
  Value copy = unsharedCopy(outer);
  const List& l = copy.list();
  // Both slots held one map, so the copy must hold one new map twice, not two maps.
  EXPECT_TRUE(l[0].sameAs(l[1]));
  EXPECT_FALSE(l[0].sameAs(shared));
  EXPECT_TRUE(l[2].sameAs(copy));
  outer.list().clear();  // breaks the cycles the test made
  copy.list().clear();
}

}  // namespace
}  // namespace value
