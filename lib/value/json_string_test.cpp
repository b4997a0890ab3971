/*
 * Checks JSON string escaping against a table of inputs, each encoded once through jsonString and
 * once through appendJsonString with htmlSafe on.
 */
#include "value/json_string.h"

#include <gtest/gtest.h>

namespace value {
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
  for (const auto& c : cases) {
    EXPECT_EQ(jsonString(c.in), c.out) << c.in;
    std::string html;
    appendJsonString(html, c.in, true);
    // Only the row with angle brackets and an ampersand may differ between the two modes.
    EXPECT_EQ(html, c.in == "<a&b>" ? R"("\u003ca\u0026b\u003e")" : c.out) << c.in;
  }
}

}  // namespace
}  // namespace value
