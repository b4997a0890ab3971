// The shortcut copy must agree with a real round trip through the writer and
// the reader, or decline.
#include "yaml/read_back.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "value/format.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

using value::Value;

Value S(const char* s) { return Value::String(s); }
Value L(value::List l, value::GoType t = value::GoType::Interface) {
  return Value::FromList(std::move(l), t);
}
Value M(std::vector<std::pair<std::string, Value>> kv) {
  value::Map m;
  for (auto& [k, v] : kv) m.emplace(k, v);
  return Value::FromMap(std::move(m));
}
Value A(std::vector<std::pair<Value, Value>> kv) {
  return Value::FromAnyMap(value::AnyMap(std::move(kv)));
}

// Type and content at every level, map entries in stored order.
std::string describe(const Value& v) {
  // The type name goes into the text so that the string 1 and the integer 1, or a Map and an
  // AnyMap with the same entries, do not compare equal.
  std::string out = v.typeName() + "(";
  switch (v.kind()) {
    case value::Kind::List:
      for (const Value& x : v.list()) out += describe(x) + " ";
      break;
    case value::Kind::Map:
      for (const auto& [k, x] : v.map()) out += k + ":" + describe(x) + " ";
      break;
    case value::Kind::AnyMap:
      for (const auto& [k, x] : v.anyMap().entries()) out += describe(k) + ":" + describe(x) + " ";
      break;
    case value::Kind::String:
      out += v.asString();
      break;
    case value::Kind::Int:
      out += std::to_string(v.asInt());
      break;
    case value::Kind::Float:
      out += fmt::format("{}", v.asFloat());
      break;
    case value::Kind::Bool:
      out += v.asBool() ? "true" : "false";
      break;
    // Null and the kinds without a case, Uint among them, show only their type name; a copy holds
    // no Uint, since copy() turns it into an Int.
    default:
      break;
  }
  return out + ")";
}

// Written inside a document and read back, as cloning a release does.
Value roundTrip(const Value& v) {
  // The extra level matters: fromYaml gives the document itself as a Map, while mappings below it
  // come back as AnyMaps, which is the shape readBackCopy gives.
  auto text = toYaml(M({{"v", v}}));
  EXPECT_TRUE(text.has_value());
  auto back = fromYaml(*text);
  EXPECT_TRUE(back.has_value());
  return back->map().at("v");
}

TEST(ReadBackCopy, AgreesWithRoundTrip) {
  // The nested cases also check key order: b, a10, a2 must come back as a2, a10, b, and in the
  // AnyMap the integer and boolean keys go before null, with a and b last.
  const Value cases[] = {
      Value(),
      Value::Bool(false),
      Value::Int(-7, value::GoType::Int64),
      Value::Uint(42),
      Value::Float(0.25),
      Value::Float(1e-9),
      S(""),
      S("123"),
      S("true"),
      S("two\nlines\n\n"),
      S("  indented\nblock"),
      S("tab\tand \"quotes\" and ünïcödé"),
      L({}),
      L({S("a"), S("b")}, value::GoType::String),
      M({}),
      M({{"b", Value::Int(1)}, {"a10", S("x")}, {"a2", L({M({{"z", Value()}})})}}),
      A({{S("b"), S("1")},
         {Value::Int(3), S("int key")},
         {Value::Bool(true), Value()},
         {Value(), S("null key")},
         {S("a"), A({{S("y"), S("{{ .Release.Name }}")}})}}),
  };
  for (const Value& v : cases) {
    auto copied = readBackCopy(v);
    ASSERT_TRUE(copied.has_value()) << describe(v);
    EXPECT_TRUE(readsBackAlike(v)) << describe(v);
    EXPECT_EQ(describe(*copied), describe(roundTrip(v))) << describe(v);
  }
}

TEST(ReadBackCopy, DeclinesWhatOnlyTheTextCanTell) {
  // Several rules refuse these: 1.0 equals its truncation, 0.1 fails for its float32 type alone,
  // the bytes c2 85 decode to U+0085, and a list cannot be a key. In the last case the nullopt for
  // 2.0 passes up through the map and the list.
  const Value cases[] = {
      Value::Float(1.0),                          // comes back as an int
      Value::Float(0.1, value::GoType::Float32),  // written at float32 precision
      Value::Float(std::numeric_limits<double>::infinity()),
      S("windows\r\nlines"),  // a literal block drops the "\r"
      S("carriage\rreturn"),
      S("next\xc2\x85line"),
      S("\xff\xfe"),  // binary
      Value::FromTime({}),
      Value::FromRecord({.typeName = "state.X", .fields = {}}),
      A({{L({}), S("list key")}}),
      L({M({{"deep", Value::Float(2.0)}})}),  // anywhere in the tree
  };
  for (const Value& v : cases) {
    EXPECT_FALSE(readBackCopy(v).has_value()) << describe(v);
    EXPECT_FALSE(readsBackAlike(v)) << describe(v);
  }
}

TEST(ReadBackCopy, SharesNoContainer) {
  Value inner = A({{S("port"), Value::Int(80)}});
  Value v = M({{"db", inner}, {"tags", L({S("a")})}});
  auto c = readBackCopy(v);
  ASSERT_TRUE(c.has_value());
  // The top-level Map comes back as an AnyMap, hence anyMap() on the copy. One change goes into a
  // nested map and one into a list, so the check reaches containers below the top.
  c->anyMap().findText("db")->anyMap().set(S("port"), Value::Int(1));
  c->anyMap().findText("tags")->list().push_back(S("b"));
  EXPECT_EQ(describe(v),
            describe(M({{"db", A({{S("port"), Value::Int(80)}})}, {"tags", L({S("a")})}})));
}

// The word-at-a-time scan must answer as a scan of every rune does, wherever
// the telling byte falls within or across the eight-byte words.
TEST(ReadBackCopy, TextCheckAgreesWithRuneScan) {
  auto runeScan = [](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      size_t at = i;
      bool bad = false;
      char32_t r = value::decodeUtf8(s, i, &bad);
      if (bad || i == at || r == '\r' || r == 0x85 || r == 0x2028 || r == 0x2029) return false;
    }
    return true;
  };
  // Pieces next to the telling ones ('\f' and '\x0e' beside '\r', U+2027 beside
  // U+2028) and pieces that break UTF-8 (a lone continuation, a cut sequence).
  using namespace std::string_view_literals;
  const std::string_view pieces[] = {"a"sv,
                                     "\r"sv,
                                     "\f"sv,
                                     "\x0e"sv,
                                     "\n"sv,
                                     "\0"sv,
                                     "é"sv,
                                     "\xc2\x85"sv,
                                     "\xe2\x80\xa8"sv,
                                     "\xe2\x80\xa7"sv,
                                     "\x8d"sv,
                                     "\xe2\x80"sv,
                                     "\xff"sv,
                                     "\xf0\x9f\x98\x80"sv};
  const size_t n = std::size(pieces);
  uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    seed = seed * 1103515245u + 12345u;
    std::string s(seed >> 27, 'x');  // up to 31 ASCII bytes first
    for (int k = 0, len = int((seed >> 8) % 4); k < len; ++k) {
      seed = seed * 1103515245u + 12345u;
      s += (seed >> 16) % 3 == 0 ? pieces[(seed >> 8) % n] : std::string_view("abcdefg");
    }
    EXPECT_EQ(textReadsBack(s), runeScan(s)) << testing::PrintToString(s);
  }
}

}  // namespace
}  // namespace yaml
