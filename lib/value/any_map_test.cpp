/*
 * Checks how AnyMap matches keys, keeps entries in order and copies itself. The parameterised
 * tests start from filled(), a map with GetParam() filler entries, then add their own keys, so one
 * set of expectations runs at several sizes. The text keys x0, x1 and so on never equal a key used
 * by a test, which lets expected sizes and stored orders be written as the filler plus a fixed
 * part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "value/format.h"
#include "value/value.h"

namespace value {
namespace {

Value S(const std::string& s) { return Value::String(s); }

// "k:v k:v ..." in stored order.
std::string stored(const AnyMap& m) {
  std::string out;
  for (const auto& [k, v] : m.entries()) out += toString(k) + ":" + toString(v) + " ";
  return out;
}

// Narrow maps are scanned, wide ones indexed: every rule must hold for both.
class AnyMapWidth : public testing::TestWithParam<int> {
 protected:
  // `extra` text keys x0, x1 ... ahead of the keys a test looks at.
  AnyMap filled() const {
    AnyMap m;
    for (int i = 0; i < GetParam(); ++i) m.set(S("x" + std::to_string(i)), Value::Int(i));
    return m;
  }
};

TEST_P(AnyMapWidth, KeysOfDifferentKindsOrGoTypesAreDifferentEntries) {
  AnyMap m = filled();
  const Value keys[] = {S("1"),          Value::Int(1),     Value::Int64(1), Value::Uint(1),
                        Value::Float(1), Value::Bool(true), Value()};
  for (size_t i = 0; i < std::size(keys); ++i) m.set(keys[i], Value::Int(int64_t(i)));
  // The size shows that no two keys merged: with 3 filler entries the map must hold 3 + 7 = 10.
  ASSERT_EQ(m.size(), GetParam() + std::size(keys));
  for (size_t i = 0; i < std::size(keys); ++i) {
    const Value* got = m.find(keys[i]);
    // A fatal check, so the test ends here instead of dereferencing null below.
    ASSERT_NE(got, nullptr) << toString(keys[i]);
    EXPECT_EQ(got->asInt(), int64_t(i)) << keys[i].typeName();
  }
  // float32 and float64 keys of one value are one key; so are -0 and +0.
  EXPECT_EQ(m.find(Value::Float(1, GoType::Float32))->asInt(), 4);
  m.set(Value::Float(0.0), S("zero"));
  EXPECT_EQ(m.find(Value::Float(-0.0))->asString(), "zero");
  // Unlike floats, unsigned keys of different Go types stay apart even when their values are
  // equal.
  EXPECT_EQ(m.find(Value::Uint(1, GoType::Uint64)), nullptr);
  // Complex keys compare by value, not by their storage; -0 and +0 parts match.
  m.set(Value::Complex({0.0, 1.0}), S("i"));
  EXPECT_EQ(m.find(Value::Complex({-0.0, 1.0}))->asString(), "i");
  EXPECT_EQ(m.find(Value::Complex({1.0, 0.0})), nullptr);
  // A complex key must not displace a float key: index 4, stored for Float(1) by the loop, is
  // still there.
  EXPECT_EQ(m.find(Value::Float(1))->asInt(), 4);
}

TEST_P(AnyMapWidth, TextLookupFindsOnlyTextKeys) {
  AnyMap m = filled();
  m.set(Value::Int(7), S("int"));
  // The int key 7 prints as "7" too, yet a text lookup must not reach it.
  EXPECT_EQ(m.findText("7"), nullptr);
  m.set(S("7"), S("text"));
  ASSERT_NE(m.findText("7"), nullptr);
  EXPECT_EQ(m.findText("7")->asString(), "text");
  EXPECT_EQ(m.find(Value::Int(7))->asString(), "int");
}

TEST_P(AnyMapWidth, ReplacingKeepsThePlaceAndErasingKeepsTheOrder) {
  AnyMap m = filled();
  for (const char* k : {"c", "a", "b"}) m.set(S(k), S(k));
  m.set(S("a"), S("A"));
  // A fresh filled() gives the same leading entries, so only the part after the prefix depends on
  // this test. The keys go in as c, a, b, so sorted output would fail too.
  std::string prefix = stored(filled());
  EXPECT_EQ(stored(m), prefix + "c:c a:A b:b ");
  EXPECT_TRUE(m.erase(S("c")));
  EXPECT_FALSE(m.erase(S("c")));
  EXPECT_EQ(stored(m), prefix + "a:A b:b ");
  // Entries behind the erased one are still found, and new ones go last.
  EXPECT_EQ(m.findText("b")->asString(), "b");
  m.set(S("c"), S("again"));
  EXPECT_EQ(stored(m), prefix + "a:A b:b c:again ");
  EXPECT_EQ(m.findText("c")->asString(), "again");
}

TEST_P(AnyMapWidth, NaNKeysNeverMatchEachOther) {
  AnyMap m = filled();
  // NaN is unequal even to itself, so both set calls append an entry and find misses with the very
  // same Value.
  Value nan = Value::Float(std::nan(""));
  m.set(nan, S("first"));
  m.set(nan, S("second"));
  EXPECT_EQ(m.size(), GetParam() + 2u);
  EXPECT_EQ(m.find(nan), nullptr);
}

TEST_P(AnyMapWidth, ContainerKeysMatchOnlyThemselves) {
  AnyMap m = filled();
  // Both lists are empty, so only their identity can tell them apart as keys.
  Value list = Value::NewList(), same = Value::NewList();
  m.set(list, S("list"));
  EXPECT_EQ(m.find(list)->asString(), "list");
  EXPECT_EQ(m.find(same), nullptr);
}

TEST_P(AnyMapWidth, CopiesAreIndependent) {
  AnyMap m = filled();
  m.set(S("k"), S("before"));
  AnyMap copy = m;
  copy.set(S("k"), S("after"));
  copy.set(S("new"), S("n"));
  EXPECT_EQ(m.findText("k")->asString(), "before");
  EXPECT_EQ(m.findText("new"), nullptr);
  EXPECT_EQ(copy.findText("k")->asString(), "after");
}

TEST_P(AnyMapWidth, BuiltFromEntriesARepeatedKeyKeepsItsFirstPlaceAndLastValue) {
  std::vector<AnyMap::Entry> entries = filled().entries();
  entries.emplace_back(S("r"), S("1"));
  entries.emplace_back(S("s"), S("2"));
  entries.emplace_back(S("r"), S("3"));
  AnyMap m(std::move(entries));
  // The second r overwrites "1" with "3" at the first r's place, before s.
  EXPECT_EQ(stored(m), stored(filled()) + "r:3 s:2 ");
}

// The tests add keys after filling, so a map can grow past a neighbouring width midway: one
// starting at 15 reaches 22 after the seven keys of the first test.
INSTANTIATE_TEST_SUITE_P(Widths, AnyMapWidth, testing::Values(0, 3, 15, 16, 40, 1000));

TEST(AnyMap, WideMapsKeepInsertionOrderAndFindEveryKey) {
  AnyMap m;
  const int n = 50000;
  // Keys go in from 49999 down to 0, so insertion order is the reverse of numeric order and a
  // sorted map would fail the front and back checks.
  for (int i = n; i-- > 0;) m.set(Value::Int(i), Value::Int(2 * i));
  ASSERT_EQ(m.size(), size_t(n));
  EXPECT_EQ(m.entries().front().first.asInt(), n - 1);
  EXPECT_EQ(m.entries().back().first.asInt(), 0);
  for (int i = 0; i < n; ++i) ASSERT_EQ(m.find(Value::Int(i))->asInt(), 2 * i) << i;
  EXPECT_EQ(m.find(Value::Int(n)), nullptr);
}

}  // namespace
}  // namespace value
