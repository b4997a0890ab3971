/*
 * Checks the printing of values against recorded and hand-written texts. One-letter helpers build
 * the values; a table of cases is sent through sprint, sprintln or sprintf depending on its format
 * field. The remaining tests cover quoting, the key order of mixed-key maps, nested records, times
 * and number types.
 */
#include "value/format.h"

#include <gtest/gtest.h>

#include <climits>

namespace value {
namespace {

Value I(int64_t i) { return Value::Int(i); }
Value I64(int64_t i) { return Value::Int64(i); }
Value F(double f) { return Value::Float(f); }
Value S(std::string s) { return Value::String(std::move(s)); }
Value B(bool b) { return Value::Bool(b); }
Value N() { return Value(); }
Value L(List items) { return Value::FromList(std::move(items)); }
Value M(std::vector<std::pair<std::string, Value>> kv) {
  Map m;
  for (auto& [k, v] : kv) m.emplace(k, v);
  return Value::FromMap(std::move(m));
}

struct FormatCase {
  const char* format;  // nullptr: print; "\n": println
  List args;
  const char* want;
};

// Outputs recorded from the reference engine's printf, print and println.
const FormatCase kCases[] = {
#include "value/format_cases.inc"
};

TEST(Format, MatchesReferencePrintf) {
  for (const auto& c : kCases) {
    std::string got;
    if (c.format == nullptr)
      got = sprint(c.args);
    else if (std::string_view(c.format) == "\n")
      got = sprintln(c.args);
    else
      got = sprintf(c.format, c.args);
    EXPECT_EQ(got, c.want) << "format: " << (c.format ? c.format : "print");
  }
}

TEST(Format, QuoteEscapesInvalidBytes) {
  // A valid control character and an invalid byte both come out as \xNN.
  EXPECT_EQ(quote("\x01\xff"), R"("\x01\xff")");
  EXPECT_EQ(quote("h\xc3\xa9"), "\"h\xc3\xa9\"");
  // U+2028 is valid UTF-8 but not printable, so quote escapes it even though it keeps the é above.
  EXPECT_EQ(quote("\xe2\x80\xa8"), R"("\u2028")");
  EXPECT_EQ(quoteASCII("\xf0\x9f\x98\x80"), R"("\U0001f600")");
}

Value anyMapOf(std::vector<std::pair<Value, Value>> kv) {
  AnyMap m;
  for (auto& [k, v] : kv) m.set(k, v);
  return Value::FromAnyMap(std::move(m));
}

TEST(Format, AnyMapKeysSortByKindThenValue) {
  // Reference: map[true:z 1.5:f 1:true 2:x b:w]
  Value m = anyMapOf(
      {{I(2), S("x")}, {I(1), B(true)}, {B(true), S("z")}, {S("b"), S("w")}, {F(1.5), S("f")}});
  // Kind outranks number: 1.5 comes before 1 because floats precede integers. Within the integers
  // the value decides, so 1 comes before 2 although 2 was set first.
  EXPECT_EQ(toString(m), "map[true:z 1.5:f 1:true 2:x b:w]");
}

Value environmentData() {
  Value values = M({{"a", I(1)}, {"b", anyMapOf({{S("c"), I(2)}})}});
  Value env = Value::FromRecord({"main.Environment", {{"Name", S("prod")}, {"Values", values}}});
  return Value::FromRecord(
      {"main.EnvironmentTemplateData", {{"Environment", env}, {"Namespace", S("ns")}}});
}

TEST(Format, Records) {
  Value data = environmentData();
  Value one[] = {data};
  EXPECT_EQ(toString(data), "{{prod map[a:1 b:map[c:2]]} ns}");
  EXPECT_EQ(sprintf("%+v", one),
            "{Environment:{Name:prod Values:map[a:1 b:map[c:2]]} Namespace:ns}");
  Value env[] = {*data.record().field("Environment")};
  EXPECT_EQ(sprintf("%#v", env),
            "main.Environment{Name:\"prod\", Values:map[string]interface {}{\"a\":1, "
            "\"b\":map[interface {}]interface {}{\"c\":2}}}");
  // The verb is applied to the leaves: brackets and texts print normally, and each integer reports
  // the mismatch in its own place.
  EXPECT_EQ(sprintf("%s", env), "{prod map[a:%!s(int=1) b:map[c:%!s(int=2)]]}");
  Record ptr = data.record();
  // The flag is set on a copy of the outer record only, so a single & appears and the nested
  // record prints without one.
  ptr.pointer = true;
  EXPECT_EQ(toString(Value::FromRecord(ptr)), "&{{prod map[a:1 b:map[c:2]]} ns}");
}

TEST(Format, Times) {
  // The fraction is in nanoseconds and loses its trailing zeros: 120000000 prints as .12.
  Time t{1577934245, 120000000, 0, "UTC", "UTC"};  // 2020-01-02 03:04:05.12 UTC
  EXPECT_EQ(toString(Value::FromTime(t)), "2020-01-02 03:04:05.12 +0000 UTC");
  // Same instant with an offset of 3600 seconds: the clock reads 04:04:05, and the abbreviation is
  // printed, not the zone name.
  Time cet{1577934245, 0, 3600, "CET", "Europe/Berlin"};
  EXPECT_EQ(toString(Value::FromTime(cet)), "2020-01-02 04:04:05 +0100 CET");
  // One second before the epoch must step back to the previous day, which division truncating
  // toward zero would get wrong.
  Time before{-1, 0, 0, "UTC", "UTC"};
  EXPECT_EQ(toString(Value::FromTime(before)), "1969-12-31 23:59:59 +0000 UTC");
}

TEST(Format, UnsignedAndFloat32) {
  // The largest 64-bit unsigned number would print as -1 if it passed through a signed type.
  Value u[] = {Value::Uint(18446744073709551615ULL, GoType::Uint64)};
  Value three[] = {u[0], u[0], u[0]};
  EXPECT_EQ(sprintf("%v|%d|%T", three), "18446744073709551615|18446744073709551615|uint64");
  EXPECT_EQ(toString(Value::Float(0.1f, GoType::Float32)), "0.1");
}

}  // namespace
}  // namespace value
