// A template is parsed once for both passes over a state file (the parse is
// kept between them): each rendering must still behave as its own context says.
#include <gtest/gtest.h>

#include <string>

#include "tmpl/context.h"

namespace tmpl {
namespace {

value::Value emptyValues() {
  value::Map env{{"Values", value::Value::NewMap()}};
  value::Map data{{"Environment", value::Value::FromMap(std::move(env))}};
  return value::Value::FromMap(std::move(data));
}

// A state file's size, where parsing twice would cost.
std::string largeText(const std::string& action) {
  return std::string(8192, '#') + "\n" + action + "\n";
}

TEST(RenderTemplateToBuffer, KeptTemplateFollowsEachContext) {
  const value::Value data = emptyValues();
  const std::string text =
      largeText("{{ .Environment.Values.missing }}|{{ exec \"printf\" (list \"ran\") }}");
  Context lenient, strict;
  lenient.preRender = true;
  KeptParse kept;
  lenient.kept = strict.kept = &kept;
  struct Step {
    const Context* ctx;
    const char* wantTail;  // end of the output
    bool fails;
  } steps[] = {
      {&lenient, "<no value>|\n", false},  // missing keys print, exec is inert
      {&strict, "", true},                 // the same text, now strict
      {&lenient, "<no value>|\n", false},
  };
  for (const auto& s : steps) {
    RenderResult r = s.ctx->RenderTemplateToBuffer(text, &data);
    EXPECT_EQ(r.error.has_value(), s.fails) << (r.error ? r.error->message() : r.output);
    if (s.fails)
      EXPECT_NE(r.error->message().find("map has no entry for key \"missing\""), std::string::npos);
    else
      EXPECT_TRUE(r.output.ends_with(s.wantTail)) << r.output.substr(8190);
  }
  // exec runs for real once the context allows it.
  const std::string execOnly = largeText("{{ exec \"printf\" (list \"ran\") }}");
  EXPECT_TRUE(lenient.RenderTemplateToBuffer(execOnly, &data).output.ends_with("\n\n"));
  EXPECT_TRUE(strict.RenderTemplateToBuffer(execOnly, &data).output.ends_with("ran\n"));
}

TEST(RenderTemplateToBuffer, TextWithoutActionsIsItself) {
  const Context ctx;
  RenderResult r = ctx.RenderTemplateToBuffer("plain {text} with } braces", nullptr);
  EXPECT_FALSE(r.error.has_value());
  EXPECT_EQ(r.output, "plain {text} with } braces");
}

}  // namespace
}  // namespace tmpl
