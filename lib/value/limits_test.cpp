#include "value/limits.h"

#include <gtest/gtest.h>

#include <functional>

#include "value/format.h"
#include "value/merge.h"
#include "value/value.h"

namespace value {
namespace {

// A list inside a list ... `levels` deep, an empty list at the bottom.
Value nestedLists(size_t levels) {
  Value v = Value::NewList();
  for (size_t i = 0; i < levels; ++i) v = Value::FromList({v});
  return v;
}

// {"a": {"a": ... {}}}, `levels` maps.
Value nestedMaps(size_t levels) {
  Value v = Value::NewMap();
  for (size_t i = 1; i < levels; ++i) v = Value::FromMap({{"a", v}});
  return v;
}

std::string thrownBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const LimitError& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

// Containers that hold themselves, directly or through others; `breakCycle`
// empties one of them again so that the test frees what it made.
struct Cyclic {
  const char* name;
  std::function<Value()> make;
};

std::vector<Cyclic> cyclicValues() {
  return {
      {"map holding itself",
       [] {
         Value m = Value::NewMap();
         m.map()["k"] = Value::Int(1);
         m.map()["me"] = m;
         return m;
       }},
      {"list holding itself",
       [] {
         Value l = Value::NewList();
         l.list().push_back(l);
         return l;
       }},
      {"two maps holding each other",
       [] {
         Value a = Value::NewMap(), b = Value::NewMap();
         a.map()["b"] = b;
         b.map()["a"] = a;
         return a;
       }},
      {"map holding itself through a record",
       [] {
         Value m = Value::NewAnyMap();
         Record r{"state.ReleaseSpec", {{"Values", m}}};
         m.anyMap().set(Value::String("r"), Value::FromRecord(std::move(r)));
         return m;
       }},
  };
}

// Empties every container reachable from `v`, so that reference cycles go.
void breakCycles(const Value& v) {
  std::vector<Value> all{v};
  for (size_t i = 0; i < all.size(); ++i) {
    Value x = all[i];  // a copy: the list grows while x is walked
    auto seen = [&](const Value& y) {
      for (const Value& z : all)
        if (z.identity() == y.identity()) return true;
      return false;
    };
    auto visit = [&](const Value& y) {
      if ((y.isList() || y.isAnyMapKind() || y.kind() == Kind::Record) && !seen(y))
        all.push_back(y);
    };
    if (x.isList())
      for (auto& e : x.list()) visit(e);
    if (x.kind() == Kind::Map)
      for (auto& [k, e] : x.map()) visit(e);
    if (x.kind() == Kind::AnyMap)
      for (auto& [k, e] : x.anyMap().entries()) visit(e);
    if (x.kind() == Kind::Record)
      for (auto& [k, e] : x.record().fields) visit(e);
  }
  for (const Value& x : all) {
    if (x.isList()) x.list().clear();
    if (x.kind() == Kind::Map) x.map().clear();
    if (x.kind() == Kind::AnyMap) x.anyMap() = AnyMap();
  }
}

TEST(Limits, PrintingAValueThatContainsItselfFails) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "single-threaded and too slow at this depth under ThreadSanitizer; ASan runs it";
#endif
  for (const auto& c : cyclicValues()) {
    Value v = c.make();
    for (const char* format : {"%v", "%+v", "%#v", "%d", "%q"})
      EXPECT_EQ(thrownBy([&] { sprintf(format, std::span(&v, 1)); }),
                "cannot print a value that contains itself")
          << c.name << " " << format;
    EXPECT_EQ(thrownBy([&] { toString(v); }), "cannot print a value that contains itself")
        << c.name;
    breakCycles(v);
  }
}

TEST(Limits, SharedButAcyclicValuesPrintWhole) {
  Value inner = Value::FromList({Value::Int(1)});
  Value outer = Value::FromList({inner, inner, Value::FromMap({{"x", inner}})});
  EXPECT_EQ(toString(outer), "[[1] [1] map[x:[1]]]");
}

TEST(Limits, NestingIsBoundedInPrintingCopyingAndMerging) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "single-threaded and too slow at this depth under ThreadSanitizer; ASan runs it";
#endif
  const struct {
    const char* name;
    std::function<void(const Value&)> walk;
    const char* verb;
  } walks[] = {
      {"print", [](const Value& v) { toString(v); }, "print"},
      {"copy", [](const Value& v) { unsharedCopy(v); }, "copy"},
      {"merge",
       [](const Value& v) {
         Map dst;
         mergeOverride(dst, v.map());
       },
       "merge"},
  };
  for (const auto& w : walks) {
    // mergeOverride takes the top map itself, one level above what it walks.
    size_t top = std::string_view(w.name) == "merge" ? 1 : 0;
    Value atLimit = nestedMaps(kMaxNesting + top);
    EXPECT_EQ(thrownBy([&] { w.walk(atLimit); }), "(nothing thrown)") << w.name;
    Value beyond = nestedMaps(kMaxNesting + top + 1);
    EXPECT_EQ(thrownBy([&] { w.walk(beyond); }),
              std::string("cannot ") + w.verb + " a value nested deeper than 10000 levels")
        << w.name;
  }
  EXPECT_EQ(thrownBy([&] { toString(nestedLists(kMaxNesting)); }),
            "cannot print a value nested deeper than 10000 levels");
}

TEST(Limits, CopyKeepsCyclesInsteadOfFollowingThem) {
  for (const auto& c : cyclicValues()) {
    Value v = c.make();
    Value copy = unsharedCopy(v);
    EXPECT_NE(copy.identity(), v.identity()) << c.name;
    breakCycles(copy);
    breakCycles(v);
  }
}

TEST(Limits, PrintingThatDoublesPerLevelStopsAtTheTextLimit) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "single-threaded and too slow at this depth under ThreadSanitizer; ASan runs it";
#endif
  // 2^30 leaves from 30 levels of a list holding the one below twice.
  Value v = Value::FromList({Value::String(std::string(64, 'x'))});
  for (int i = 0; i < 30; ++i) v = Value::FromList({v, v});
  std::string msg = thrownBy([&] { toString(v); });
  EXPECT_TRUE(msg.starts_with("a text of ")) << msg;
  EXPECT_TRUE(msg.ends_with(" bytes passes the limit of 268435456 bytes")) << msg;
}

TEST(Limits, DeepValuesAreReleasedWithoutDeepRecursion) {
  // A million levels would overflow any stack if each level's release ran
  // inside the one above it.
  constexpr size_t kLevels = 1'000'000;
  {
    Value lists = nestedLists(kLevels);
    Value maps = nestedMaps(kLevels);
    AnyMap any;
    any.set(Value::String("deep"), nestedLists(kLevels));
    Value holder = Value::FromAnyMap(std::move(any));
  }  // released by the destructors
  Value v = nestedMaps(kLevels);
  v = Value::Int(1);  // released by assignment
  Value w = nestedLists(kLevels);
  w = Value::NewList();  // by move assignment
  Value shared = nestedLists(kLevels);
  Value other = shared;
  shared = Value();
  EXPECT_EQ(other.list().size(), 1u);  // a container still referenced stays whole
}

}  // namespace
}  // namespace value
