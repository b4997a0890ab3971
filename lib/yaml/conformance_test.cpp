// Reader and writer against outputs recorded from the reference engine
// (tests/conformance/yaml/*_cases.yaml).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "value/format.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

struct Case {
  std::string name, input, want, error;
  // Set when the entry has an error key at all, so a case whose recorded message is empty still
  // expects a failure.
  bool failed = false;
};

std::vector<Case> loadCases(const std::string& file) {
  std::string dir = __FILE__;
  // The path the compiler was given, cut at its last slash, leads to the cases; a relative one
  // makes the lookup depend on the working directory.
  dir = dir.substr(0, dir.rfind('/')) + "/../../tests/conformance/yaml/";
  std::ifstream in(dir + file);
  std::stringstream ss;
  ss << in.rdbuf();
  auto docs = parseDocuments(ss.str());
  EXPECT_TRUE(docs.has_value()) << file << ": " << (docs ? "" : docs.error().message());
  std::vector<Case> out;
  if (!docs || docs->empty()) return out;
  auto list = toValue((*docs)[0]);
  EXPECT_TRUE(list.has_value());
  for (const value::Value& c : list->list()) {
    // An absent key reads as empty text, so an entry may leave out fields its test does not
    // compare.
    auto field = [&](const char* k) {
      const value::Value* v = c.anyMap().findText(k);
      return v ? v->asString() : std::string();
    };
    out.push_back({field("name"), field("input"), field("want"), field("error"),
                   c.anyMap().findText("error") != nullptr});
  }
  EXPECT_FALSE(out.empty()) << file;
  return out;
}

// fromYaml's result as the recorded template prints it: %#v, then key=type per entry.
std::string describe(const value::Value& m) {
  value::Value one[] = {m};
  std::string s = value::sprintf("%#v", one) + "|";
  for (auto& [k, v] : m.map()) s += k + "=" + v.typeName() + ";";
  return s;
}

TEST(Conformance, Reader) {
  for (const Case& c : loadCases("reader_cases.yaml")) {
    auto got = fromYaml(c.input);
    if (c.failed) {
      // ASSERT leaves the test at the first case with the wrong outcome, since the error or value
      // read next would not exist; a mere difference in text lets later cases run.
      ASSERT_FALSE(got.has_value()) << c.name << ": " << c.input;
      EXPECT_EQ(got.error().message(), c.error) << c.name << ": " << c.input;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
      EXPECT_EQ(describe(*got), c.want) << c.name << ": " << c.input;
    }
  }
}

TEST(Conformance, Writer) {
  for (const Case& c : loadCases("writer_cases.yaml")) {
    // The input goes through fromYaml first, so a reader failure ends this test before the writer
    // is reached.
    auto v = fromYaml(c.input);
    ASSERT_TRUE(v.has_value()) << c.name << ": " << v.error().message();
    auto got = toYaml(*v);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.name << ": " << c.input;
  }
}

}  // namespace
}  // namespace yaml
