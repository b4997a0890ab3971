#include "load/release_templates.h"

#include <gtest/gtest.h>

#include "host/files/memory_file_system.h"
#include "value/format.h"

namespace state {
namespace {

using value::Value;

HelmState stateWith(std::vector<ReleaseSpec> releases) {
  HelmState st;
  st.basePath = "/work/app";
  st.FilePath = "quaydeck.yaml";
  Value values = Value::NewMap();
  values.map()["domain"] = Value::String("example.org");
  st.Env = {"prod", values};
  st.files = std::make_shared<host::MemoryFileSystem>();  // holds no file
  st.Releases = std::move(releases);
  return st;
}

ReleaseSpec release(std::string name, std::string chart) {
  ReleaseSpec r;
  r.Name = std::move(name);
  r.Chart = std::move(chart);
  return r;
}

TEST(ExecuteTemplates, RendersChartNamespaceValuesAndSecrets) {
  ReleaseSpec r = release("web", "stable/{{ .Environment.Name }}-app");
  r.Namespace = "{{ .Release.Chart }}";
  Value inline_ = Value::NewMap();
  inline_.map()["host"] = Value::String("{{ .Release.Name }}.{{ .Environment.Values.domain }}");
  r.Values = {Value::String("values/{{ .Release.Name }}.yaml"), inline_,
              Value::String("plain.yaml")};
  r.Secrets = {"secrets/{{ .Environment.Name }}.yaml"};
  r.Version = "{{ .Release.Name }}";
  r.Labels = {{"tier", "{{ .Release.Name }}"}};

  HelmState st = stateWith({r, release("db", "charts/db")});
  auto out = ExecuteTemplates(st);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  const ReleaseSpec& w = out->Releases[0];
  EXPECT_EQ(w.Chart, "stable/prod-app");
  // The data's release is the one as loaded: the namespace sees the unrendered chart.
  EXPECT_EQ(w.Namespace, "stable/{{ .Environment.Name }}-app");
  ASSERT_EQ(w.Values.size(), 3u);
  EXPECT_EQ(w.Values[0].asString(), "values/web.yaml");
  EXPECT_EQ(value::toString(w.Values[1]),
            "map[host:{{ .Release.Name }}.{{ .Environment.Values.domain }}]");
  EXPECT_EQ(w.Values[2].asString(), "plain.yaml");
  EXPECT_EQ(w.Secrets, std::vector<std::string>{"secrets/prod.yaml"});
  // Other fields stay as written.
  EXPECT_EQ(w.Version, "{{ .Release.Name }}");
  EXPECT_EQ(w.Labels.at("tier"), "{{ .Release.Name }}");
  EXPECT_EQ(out->Releases[1].Chart, "charts/db");

  // The state it was given is not changed.
  EXPECT_EQ(st.Releases[0].Chart, "stable/{{ .Environment.Name }}-app");
  EXPECT_EQ(st.Releases[0].Values[0].asString(), "values/{{ .Release.Name }}.yaml");
}

TEST(ExecuteTemplates, FailuresNameTheReleaseFieldAndText) {
  const std::string bad = "{{ .Environment.Values.missing }}";
  struct Case {
    void (*set)(ReleaseSpec&, const std::string&);
    std::string field;
  };
  const Case cases[] = {
      {[](ReleaseSpec& r, const std::string& t) { r.Chart = t; }, "chart"},
      {[](ReleaseSpec& r, const std::string& t) { r.Namespace = t; }, "namespace"},
      {[](ReleaseSpec& r, const std::string& t) {
         r.Values = {Value::String("ok.yaml"), Value::String(t)};
       },
       "values[1]"},
      {[](ReleaseSpec& r, const std::string& t) { r.Secrets = {t}; }, "secrets[0]"},
  };
  for (const auto& c : cases) {
    ReleaseSpec r = release("web", "stable/web");
    c.set(r, bad);
    auto out = ExecuteTemplates(stateWith({release("first", "ok"), r}));
    ASSERT_FALSE(out.has_value()) << c.field;
    std::string prefix =
        "failed executing templates in release \"quaydeck.yaml\".\"web\": "
        "failed executing template expressions in release \"web\"." +
        c.field + " = \"" + bad + "\": template: stringTemplate:";
    const std::string& msg = out.error().message();
    EXPECT_TRUE(msg.starts_with(prefix)) << msg;
    EXPECT_NE(msg.find("map has no entry for key \"missing\""), std::string::npos) << msg;
  }
}

TEST(ExecuteTemplates, ReadFileResolvesAgainstTheStateDirectory) {
  ReleaseSpec r = release("web", "stable/web");
  r.Values = {Value::String("{{ readFile \"flavour.txt\" }}.yaml")};
  HelmState st = stateWith({r});
  // The working directory is "/": only the state directory holds the file.
  auto files = std::make_shared<host::MemoryFileSystem>();
  files->addFile("/work/app/flavour.txt", "spicy");
  st.files = files;
  auto out = ExecuteTemplates(st);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(out->Releases[0].Values[0].asString(), "spicy.yaml");
}

TEST(ExecuteTemplateExpressions, TextsWithoutActionsRenderToThemselves) {
  ReleaseSpec r = release("web", "stable/web");
  r.Namespace = "";
  r.Values = {Value::String("a.yaml"), Value::String("")};
  r.generatedValues->add("/tmp/x");
  tmpl::Context ctx{.preRender = false, .basePath = "/", .readFile = {}};
  tmpl::FileRenderer renderer{.ReadFile = {}, .context = &ctx, .Data = Value()};
  auto out = ExecuteTemplateExpressions(r, renderer);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(out->Chart, "stable/web");
  EXPECT_EQ(out->Namespace, "");
  EXPECT_EQ(out->Values[0].asString(), "a.yaml");
  EXPECT_EQ(out->Values[1].asString(), "");
  EXPECT_TRUE(out->generatedValues->snapshot().empty());
}

}  // namespace
}  // namespace state
