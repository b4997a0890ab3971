// Values that fromYaml cannot produce (records, times, typed numbers, top-level
// scalars); expected texts recorded from the reference writer.
#include <gtest/gtest.h>

#include "yaml/yaml.h"

namespace yaml {
namespace {

using value::Value;

Value S(const char* s) { return Value::String(s); }
Value I(int64_t i) { return Value::Int(i); }
Value L(value::List l) { return Value::FromList(std::move(l)); }
Value M(std::vector<std::pair<std::string, Value>> kv) {
  value::Map m;
  for (auto& [k, v] : kv) m.emplace(k, v);
  return Value::FromMap(std::move(m));
}

// Each value goes through toYaml and the whole text is compared, so indentation, quoting and the
// final newline all count.
TEST(Writer, ValuesOfEveryKind) {
  struct Case {
    Value v;
    const char* want;
  };
  // YAML 1.1 has y as a boolean, so this text must come out in double quotes, unlike the x beside
  // it.
  Value y = S("y");
  // A list inside a list starts on its parent's dash line, while a list under a key stays at the
  // key's own column, as in the "k" case. The bytes ff fe are not valid UTF-8 and are written as
  // base64 under !!binary.
  const Case cases[] = {
      {L({I(1), L({S("a"), S("b")}), M({}), L({}), L({S("x"), y}), M({{"a", M({{"b", S("c")}})}})}),
       "- 1\n- - a\n  - b\n- {}\n- []\n- - x\n  - \"y\"\n- a:\n    b: c\n"},
      {S("abc"), "abc\n"},
      {I(5), "5\n"},
      {Value(), "null\n"},
      {L({}), "[]\n"},
      {S("a\nb"), "|-\n  a\n  b\n"},
      {M({}), "{}\n"},
      {S(""), "\"\"\n"},
      {Value::Float(1.5), "1.5\n"},
      {Value::Bool(true), "true\n"},
      {S("\xff\xfe"), "!!binary //4=\n"},
      {L({Value()}), "- null\n"},
      {M({{"a", Value()}}), "a: null\n"},
      {Value::Int64(5), "5\n"},
      {L({L({})}), "- []\n"},
      {M({{"k", L({M({{"a", I(1)}, {"b", I(2)}}), L({I(1), I(2)})})}}),
       "k:\n- a: 1\n  b: 2\n- - 1\n  - 2\n"},
      {Value::Uint(18446744073709551615ULL, value::GoType::Uint64), "18446744073709551615\n"},
      {Value::FromList({S("a"), S("b")}, value::GoType::String), "- a\n- b\n"},
      {Value::FromTime({1577923200, 0, 0, "UTC", "UTC"}), "2020-01-02T00:00:00Z\n"},
  };
  for (const Case& c : cases) {
    auto got = toYaml(c.v);
    // Stops the test here, since a failed result has no text to compare; a mere mismatch below
    // lets the remaining cases run.
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(Writer, RecordsUseLowerCaseFieldNamesInOrder) {
  // One AnyMap ends up under a key and the other in a list: the first goes two columns below "b:",
  // the second opens on the dash line as "- x: true".
  value::AnyMap nested;
  nested.set(S("c"), I(2));
  value::AnyMap item;
  item.set(S("x"), Value::Bool(true));
  Value values = M({{"a", I(1)},
                    {"b", Value::FromAnyMap(std::move(nested))},
                    {"l", L({I(1), Value::FromAnyMap(std::move(item))})}});
  Value env = Value::FromRecord({"main.Environment", {{"Name", S("prod")}, {"Values", values}}});
  Value data = Value::FromRecord(
      {"main.EnvironmentTemplateData", {{"Environment", env}, {"Namespace", S("ns")}}});
  auto got = toYaml(data);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got,
            "environment:\n  name: prod\n  values:\n    a: 1\n    b:\n      c: 2\n    l:\n    - 1\n"
            "    - x: true\nnamespace: ns\n");
}

TEST(Writer, SelfContainingListFailsInsteadOfRecursingForever) {
#if defined(__SANITIZE_THREAD__)
  // Returns from the test at once, so the cycle below is not built under ThreadSanitizer.
  GTEST_SKIP() << "ThreadSanitizer cannot record stacks this deep";
#endif
  Value l = Value::NewList();
  // The copy shares the list's storage, which makes the list its own only element.
  l.list().push_back(l);
  auto got = toYaml(l);
  ASSERT_FALSE(got.has_value());
  // This error cannot come from writeDirect, which merely returns nothing once nesting passes 200
  // levels.
  EXPECT_EQ(got.error().message(), "yaml: cannot write a value that contains itself");
  l.list().clear();  // break the cycle so the list is freed
}

TEST(Writer, RoundTripsWhatItWrites) {
  // Quoted '2' and 'yes' would read back as an integer and a boolean if written bare. The doubled
  // backslash leaves the newline escape for the YAML reader to decode.
  auto v = fromYaml("a: {b: [1, '2', true, 'yes', null, 1.5, '', ' x ', \"l1\\nl2\"]}\n");
  ASSERT_TRUE(v.has_value());
  auto text = toYaml(*v);
  ASSERT_TRUE(text.has_value());
  auto back = fromYaml(*text);
  ASSERT_TRUE(back.has_value()) << *text;
  EXPECT_EQ(toYaml(*back).value(), *text);
}

}  // namespace
}  // namespace yaml
