/*
 * Checks that Clone gives a release with the same contents, independent of the original, whose
 * inline values have the types that reading YAML gives. Clone either copies directly or writes
 * YAML and reads it back; the tests look only at the result, so they hold for both ways. The first
 * two share fullRelease(), the last builds a release of texts that are easily misread.
 */
#include <gtest/gtest.h>

#include "model/decode.h"
#include "value/format.h"

namespace model {
namespace {

using value::Value;

ReleaseSpec fullRelease() {
  ReleaseSpec r;
  r.Chart = "stable/nginx";
  r.Version = "1.2.3";
  r.Verify = true;
  // False and not unset: an optional that holds false must not come back empty. Devel is left
  // unset for the opposite case.
  r.Wait = false;
  r.Timeout = 300;
  r.Installed = false;
  r.MissingFileHandler = "Warn";
  r.Hooks = {{"h", {"prepare", "cleanup"}, "echo", {"a", "b"}}};
  r.Name = "web";
  r.Namespace = "ns";
  r.Labels = {{"tier", "frontend"}};
  r.Secrets = {"secrets.yaml"};
  r.SetValues = {{"image.tag", "v1", "", {}}};
  r.EnvValues = {{"token", "", "", {"TOKEN"}}};
  r.ValuesPathPrefix = "env/";

  // Int64, Float32 and a list typed as String are kinds that reading YAML would not give, so the
  // copy has something to convert.
  Value nested = Value::NewMap();
  nested.map()["port"] = Value::Int64(8080);
  nested.map()["ratio"] = Value::Float(0.5, value::GoType::Float32);
  value::List tags{Value::String("a"), Value::String("b")};
  nested.map()["tags"] = Value::FromList(tags, value::GoType::String);
  Value inline_ = Value::NewMap();
  inline_.map()["db"] = nested;
  inline_.map()["tmpl"] = Value::String("{{ .Release.Name }}");
  r.Values = {Value::String("values.yaml"), inline_};
  // Only claims the path for this release; no file is created.
  r.generatedValues->add("/tmp/values123");
  return r;
}

TEST(Clone, CopiesEveryFieldAndSharesNothing) {
  ReleaseSpec r = fullRelease();
  auto c = Clone(r);
  ASSERT_TRUE(c.has_value());

  EXPECT_EQ(c->Chart, r.Chart);
  EXPECT_EQ(c->Version, r.Version);
  EXPECT_EQ(c->Verify, r.Verify);
  EXPECT_EQ(c->Devel, std::nullopt);
  EXPECT_EQ(c->Wait, std::optional<bool>(false));
  EXPECT_EQ(c->Timeout, r.Timeout);
  EXPECT_EQ(c->Installed, std::optional<bool>(false));
  EXPECT_EQ(c->MissingFileHandler, r.MissingFileHandler);
  ASSERT_EQ(c->Hooks.size(), 1u);
  EXPECT_EQ(c->Hooks[0].Events, r.Hooks[0].Events);
  EXPECT_EQ(c->Hooks[0].Args, r.Hooks[0].Args);
  EXPECT_EQ(c->Name, r.Name);
  EXPECT_EQ(c->Namespace, r.Namespace);
  EXPECT_EQ(c->Labels, r.Labels);
  EXPECT_EQ(c->Secrets, r.Secrets);
  ASSERT_EQ(c->SetValues.size(), 1u);
  EXPECT_EQ(c->SetValues[0].Value, "v1");
  EXPECT_EQ(c->EnvValues[0].Values, r.EnvValues[0].Values);
  EXPECT_EQ(c->ValuesPathPrefix, r.ValuesPathPrefix);

  ASSERT_EQ(c->Values.size(), 2u);
  EXPECT_EQ(value::toString(c->Values[0]), "values.yaml");
  // Compared as printed text, because the types differ by design: port is an int64 in r and an int
  // in the copy, and both print 8080.
  EXPECT_EQ(value::toString(c->Values[1]), value::toString(r.Values[1]));

  // Changing the copy's inline values leaves the original alone.
  c->Values[1].anyMap().set(Value::String("tmpl"), Value::String("changed"));
  // Goes one level down, since a copy of the top map alone would still share db, and the port
  // printed for r would become 1.
  c->Values[1].anyMap().findText("db")->anyMap().set(Value::String("port"), Value::Int(1));
  EXPECT_EQ(value::toString(r.Values[1]),
            "map[db:map[port:8080 ratio:0.5 tags:[a b]] tmpl:{{ .Release.Name }}]");

  // A plain copy of a release shares this handle. A clone gets its own, with no files in it, while
  // r keeps the one it claimed.
  EXPECT_NE(c->generatedValues, r.generatedValues);
  EXPECT_TRUE(c->generatedValues->snapshot().empty());
  EXPECT_EQ(r.generatedValues->snapshot().size(), 1u);
}

TEST(Clone, InlineValuesTakeTheShapesOfAStateFileRead) {
  auto c = Clone(fullRelease());
  ASSERT_TRUE(c.has_value()) << c.error().message();
  const Value& top = c->Values[1];
  EXPECT_EQ(top.typeName(), "map[interface {}]interface {}");
  const Value& db = *top.anyMap().findText("db");
  EXPECT_EQ(db.typeName(), "map[interface {}]interface {}");
  EXPECT_EQ(db.anyMap().findText("port")->typeName(), "int");
  EXPECT_EQ(db.anyMap().findText("ratio")->typeName(), "float64");
  EXPECT_EQ(db.anyMap().findText("tags")->typeName(), "[]interface {}");
}

// Unquoted in YAML, true would be read as a bool, 1.10 as the number 1.1, null as no value and 007
// as a number.
TEST(Clone, TextsThatLookLikeOtherKindsStayTexts) {
  ReleaseSpec r;
  r.Name = "true";
  r.Version = "1.10";
  r.Namespace = "null";
  r.Labels = {{"n", "007"}, {"empty", ""}};
  // Unquoted, these would be read as a list and a map; the last one must also keep its final line
  // break.
  r.Secrets = {"- x", "a: b", "multi\nline\n"};
  auto c = Clone(r);
  ASSERT_TRUE(c.has_value()) << c.error().message();
  EXPECT_EQ(c->Name, r.Name);
  EXPECT_EQ(c->Version, r.Version);
  EXPECT_EQ(c->Namespace, r.Namespace);
  EXPECT_EQ(c->Labels, r.Labels);
  EXPECT_EQ(c->Secrets, r.Secrets);
  // Fields never set stay unset and do not turn into false or 0.
  EXPECT_EQ(c->Verify, std::nullopt);
  EXPECT_EQ(c->Timeout, std::nullopt);
}

}  // namespace
}  // namespace model
