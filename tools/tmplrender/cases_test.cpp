/*
 * Runs four YAML cases through readCases, render and toJsonLine and compares the joined lines
 * exactly, which pins field order, escaping and error wording. An unterminated list then checks
 * that a parse error comes back as a failed result.
 */
#include "cases.h"

#include <gtest/gtest.h>

namespace tmplrender {
namespace {

TEST(Cases, ReadAndRenderInTheReferenceFormat) {
  // The data key 1 is unquoted, yet index finds it as "1" because readCases turns top-level data
  // keys into text.
  auto cases = readCases(
      "- {name: plain, template: \"{{ .a }}-{{ index . \\\"1\\\" }}\", data: {a: x, 1: one}}\n"
      "- {name: env, template: \"{{ .Environment.Name }}/{{ .Namespace }}/{{ .Environment.Values.k "
      "}}\",\n"
      "   kind: env, envName: prod, namespace: ns, values: {k: v}}\n"
      "- {name: lenient, template: \"{{ .missing }}\", missingkey: zero}\n"
      "- {name: broken, template: \"a{{ .x.y }}\", data: {x: 1}}\n");
  ASSERT_TRUE(cases.has_value()) << cases.error().message();
  ASSERT_EQ(cases->size(), 4u);
  std::string lines;
  for (const auto& c : *cases) lines += toJsonLine(render(c)) + "\n";
  // The broken case keeps the "a" written before its error.
  EXPECT_EQ(
      lines,
      "{\"name\":\"plain\",\"output\":\"x-one\",\"failed\":false}\n"
      "{\"name\":\"env\",\"output\":\"prod/ns/v\",\"failed\":false}\n"
      "{\"name\":\"lenient\",\"output\":\"<no value>\",\"failed\":false}\n"
      "{\"name\":\"broken\",\"output\":\"a\",\"error\":\"template: stringTemplate:1:6: executing "
      "\\\"stringTemplate\\\" at <.x.y>: can't evaluate field y in type interface "
      "{}\",\"failed\":true}\n");
  EXPECT_FALSE(readCases("- [unclosed").has_value());
}

}  // namespace
}  // namespace tmplrender
