// The direct path must write exactly what the emitter writes: random values
// built from texts near every boundary it checks (indicators, quoting, folding
// width, key length) are written both ways.
#include "yaml/writer_direct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace yaml {
namespace {

using value::Value;

// The list is built on the first call and shared afterwards. Random values pick from it by index,
// so adding, removing or moving an entry changes every value that the fixed seed produces later
// on.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> all = {
        "",
        "a",
        "a b",
        "y",
        "yes",
        "No",
        "on",
        "1",
        "1.5",
        "1:20",
        "0x1F",
        "0o17",
        "-a",
        "a-",
        " a",
        "a ",
        "a  b",
        "a #b",
        "a: b",
        "a:b",
        "null",
        "~",
        "true",
        ".5",
        ".inf",
        "/path/to",
        "a/b.c_d",
        "-1",
        "+1",
        "1e3",
        "2001-12-14",
        "2001-12-14t21:59:43.10-05:00",
        "_",
        ".",
        "..",
        "-",
        "--",
        "<<",
        "=",
        "\xc3\xa9",
        "a\tb",
        "x\ny",
        "'q'",
        "\"q\"",
        "a,b",
        "[a]",
        "{a}",
        "*a",
        "&a",
        "!a",
        "%a",
        "@a",
        "`a",
        "a|b",
        "a>b",
        "?a",
        "a?",
        "...",
        "...a",
        "..a",
        "---",
        "---a",
        "--a",
        "--collector.cpu",
        "-a b",
        "-1.5",
        "-.inf",
        "- a",
        "(.*):9100",
        "/$2",
        "a$",
        "$a",
        "(a)",
        "a*",
        "a=b",
        "=a",
        "a+b",
        "a:",
        "a::",
        "a:b:c",
        "a :b",
        "http://host:80/p",
        "12:30",
        "1:2:3",
        "-1:20",
        "190:20:30.15",
        ":a",
        std::string(79, 'x'),
        std::string(150, 'k'),
        "words words words words words words words words words words words words words",
        "one two three four five six seven eight nine ten eleven twelve thirteen fourteen",
        "short words here",
        std::string(60, 'w') + " tail",
        std::string(130, 'k') + " k",
    };
    // Texts with one space, ending just before and after the folding column
    // for the indents the random values reach.
    for (size_t len = 60; len <= 84; ++len) all.push_back(std::string(len - 2, 'x') + " y");
    // In a top-level list a text starts at column 2, so lengths up to 76 pass the width check (2 +
    // 76 + 2 = 80) and 77 is left to the emitter. Each further list level lowers that limit by
    // two.
    return all;
  }();
  return t;
}

// Three of the eight draws give a text, the kind with quoting and width rules; each other kind
// gets one.
Value randomScalar(std::mt19937& rng) {
  switch (rng() % 8) {
    case 0:
      // The cast comes before the subtraction so that it is signed: a draw of 0 gives -1000
      // instead of wrapping around. The range is -1000 to 999.
      return Value::Int(int64_t(rng() % 2000) - 1000);
    case 1:
      return Value::Bool(rng() % 2);
    case 2:
      return Value();
    case 3: {
      const double fs[] = {1.5, -0.25, 1e21, 1e-7, 3.0, std::nan(""), INFINITY, -INFINITY, 0.1};
      // The divisor must equal the number of entries in fs. NaN has two roles: as a value it is
      // written .nan, as a key it makes the direct path give up.
      return Value::Float(fs[rng() % 9]);
    }
    case 4:
      return Value::Uint(rng());
    default:
      return Value::String(texts()[rng() % texts().size()]);
  }
}

Value randomValue(std::mt19937& rng, int depth) {
  // From depth 4 on only scalars are drawn, which ends the recursion. Containers therefore nest at
  // most four deep, far from the direct path's limit of 200.
  unsigned pick = depth >= 4 ? 0 : rng() % 4;
  if (pick == 0) return randomScalar(rng);
  // Zero is a possible count, so the one-line forms [] and {} are drawn too.
  size_t n = rng() % 5;
  if (pick == 1) {
    value::List l;
    for (size_t i = 0; i < n; ++i) l.push_back(randomValue(rng, depth + 1));
    return Value::FromList(std::move(l));
  }
  if (pick == 2) {
    value::Map m;
    // A text drawn twice overwrites its earlier entry, so the map may hold fewer than n. The right
    // side of an assignment is evaluated first, so the value takes its random numbers before the
    // key does.
    for (size_t i = 0; i < n; ++i) m[texts()[rng() % texts().size()]] = randomValue(rng, depth + 1);
    return Value::FromMap(std::move(m));
  }
  Value m = Value::NewAnyMap();
  // Keys here may be numbers, booleans, null or NaN as well as texts, which brings in the key
  // ordering and key writing that text-keyed maps never use.
  for (size_t i = 0; i < n; ++i) m.anyMap().set(randomScalar(rng), randomValue(rng, depth + 1));
  return m;
}

TEST(WriterDirect, WritesWhatTheEmitterWrites) {
  std::mt19937 rng(20261221);
  for (int i = 0; i < 20000; ++i) {
    Value v = randomValue(rng, 0);
    auto direct = writeDirect(v);
    // Giving up is a legal answer for any value, so nothing is compared then. That the direct path
    // accepts ordinary values is checked by the next test.
    if (!direct) continue;
    auto emitted = writeThroughEmitter(v);
    ASSERT_TRUE(emitted.has_value());
    ASSERT_EQ(*direct, *emitted) << "value " << i;
  }
}

TEST(WriterDirect, TakesChartLikeValuesAndLeavesTheRest) {
  auto m = [](std::vector<std::pair<std::string, Value>> kv) {
    value::Map out;
    for (auto& [k, v] : kv) out[k] = v;
    return Value::FromMap(std::move(out));
  };
  // The entries are not given in key order, while the expected text has labels before note and
  // ports. The tag is a text that would read back as a float, hence its quotes.
  Value chart = m({{"image", m({{"repository", Value::String("registry.example/app")},
                                {"tag", Value::String("1.2")}})},
                   {"ports", Value::FromList({Value::Int(80), Value::Int(443)})},
                   {"note", Value::String("runs two replicas")},
                   {"labels", m({})}});
  auto direct = writeDirect(chart);
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(
      *direct,
      "image:\n  repository: registry.example/app\n  tag: \"1.2\"\nlabels: {}\nnote: runs two "
      "replicas\nports:\n- 80\n- 443\n");
  // The first and last are not containers, so top() refuses them at once. In the other two the
  // character check stops at a colon followed by a space and at a line break.
  for (const Value& left : {Value::String("top"), m({{"a", Value::String("x: y")}}),
                            m({{"a", Value::String("line\nbreak")}}), Value::FromTime({})})
    EXPECT_FALSE(writeDirect(left).has_value());
}

}  // namespace
}  // namespace yaml
