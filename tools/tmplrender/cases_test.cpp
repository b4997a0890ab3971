#include "cases.h"

#include <gtest/gtest.h>

namespace tmplrender {
namespace {

TEST(JsonString, EscapesAsTheReferenceEncoder) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x01\x08\x0c\x1f", 4), R"("\u0001\u0008\u000c\u001f")"},
      {"<a&b>", R"("<a&b>")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"\xff"
       "ok",
       R"("\ufffdok")"},
      {"h\xc3\xa9", "\"h\xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.in;
}

TEST(Cases, ReadAndRenderInTheReferenceFormat) {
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
