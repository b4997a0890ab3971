/*
 * Checks the renderers together with the real template context, from a path or text to the output
 * or the exact error message. Files come from a map in memory and the data from the record
 * builders. A default context is strict about missing keys, and the lenient mode is asked for
 * explicitly where it is compared.
 */
#include "tmpl/file_renderer.h"

#include <gtest/gtest.h>

#include <map>

#include "tmpl/data.h"

namespace tmpl {
namespace {

// Files served from memory; a missing one fails as the file system would.
ReadFileFn fakeFiles(std::map<std::string, std::string> files) {
  // The returned function owns the map, so it stays valid after the caller's argument is gone.
  return [files = std::move(files)](const std::string& path) -> errors::Result<std::string> {
    auto it = files.find(path);
    if (it == files.end()) return errors::fail("open " + path + ": no such file or directory");
    return it->second;
  };
}

model::Environment prodEnv() {
  value::Map values;
  values["replicas"] = value::Value::Int(3);
  return {"prod", value::Value::FromMap(std::move(values))};
}

TEST(RenderToBytes, RendersOnlyPathsEndingInGotmpl) {
  const std::string body = "n={{ .Environment.Name }}";
  // Without a dot the whole path is compared, so plain "gotmpl" counts, while "dir.x/gotmpl" gives
  // "x/gotmpl" and does not. Letter case matters.
  struct Case {
    const char* path;
    bool rendered;
  } cases[] = {
      {"values.yaml.gotmpl", true}, {"env/prod.gotmpl", true}, {"gotmpl", true},
      {"values.yaml", false},       {"values.GOTMPL", false},  {"values.gotmpl.bak", false},
      {"dir.gotmpl/values", false}, {"dir.x/gotmpl", false},
  };
  for (const auto& c : cases) {
    Context ctx;
    // Each case serves the same body under its own path, so only the path can decide whether it is
    // rendered.
    FileRenderer r{fakeFiles({{c.path, body}}), &ctx, EnvironmentTemplateData(prodEnv(), "")};
    auto out = r.RenderToBytes(c.path);
    ASSERT_TRUE(out.has_value()) << c.path << ": " << out.error().message();
    EXPECT_EQ(*out, c.rendered ? "n=prod" : body) << c.path;
  }
}

TEST(RenderToBytes, WrapsFailures) {
  Context ctx;
  FileRenderer r{fakeFiles({{"bad.gotmpl", "{{ .Environment.Values.x }}"}}), &ctx,
                 EnvironmentTemplateData(model::EmptyEnvironment, "")};
  // The path picks the branch before anything is read, so a missing template file is reported as a
  // rendering failure and a missing plain file as a loading failure.
  EXPECT_EQ(r.RenderToBytes("missing.gotmpl").error().message(),
            "failed to render [missing.gotmpl], because of open missing.gotmpl: no such file or "
            "directory");
  EXPECT_EQ(r.RenderToBytes("missing.yaml").error().message(),
            "failed to load [missing.yaml]: open missing.yaml: no such file or directory");
  // Column 15 is the offset of ".Values": three characters for the opening braces and space, then
  // twelve for ".Environment".
  EXPECT_EQ(r.RenderToBytes("bad.gotmpl").error().message(),
            "failed to render [bad.gotmpl], because of template: stringTemplate:1:15: executing "
            "\"stringTemplate\" "
            "at <.Environment.Values.x>: map has no entry for key \"x\"");
}

TEST(FileRenderer, BufferKeepsPartialOutputStringDropsIt) {
  Context ctx;
  FileRenderer r{fakeFiles({}), &ctx, EnvironmentTemplateData(prodEnv(), "ns")};
  const std::string text = "a: {{ .Namespace }}\nb: {{ .Environment.Values.nope }}\n";
  RenderResult buf = r.RenderTemplateContentToBuffer(text);
  ASSERT_TRUE(buf.error.has_value());
  // The output stops just before the failing action: the whole first line and the "b: " in front
  // of it are kept.
  EXPECT_EQ(buf.output, "a: ns\nb: ");
  auto str = r.RenderTemplateContentToString(text);
  ASSERT_FALSE(str.has_value());
  EXPECT_EQ(str.error().message(), buf.error->message());
  // A read failure is passed on unchanged.
  EXPECT_EQ(r.RenderTemplateFileToBuffer("none").error->message(),
            "open none: no such file or directory");
}

TEST(Context, PreRenderIsLenientAboutMissingKeys) {
  // The values are absent here, yet they behave as an empty map: stepping to "db" reports a
  // missing key, not a value that cannot be stepped into.
  const value::Value data = EnvironmentTemplateData({"prod", std::nullopt}, "");
  const std::string text = "{{ .Environment.Name }}:{{ .Environment.Values.db }}";
  Context first{true, ".", nullptr};
  RenderResult lenient = first.RenderTemplateToBuffer(text, &data);
  EXPECT_FALSE(lenient.error.has_value());
  EXPECT_EQ(lenient.output, "prod:<no value>");
  Context second{false, ".", nullptr};
  RenderResult strict = second.RenderTemplateToBuffer(text, &data);
  ASSERT_TRUE(strict.error.has_value());
  EXPECT_EQ(strict.output, "prod:");
  EXPECT_TRUE(strict.error->message().ends_with("map has no entry for key \"db\""))
      << strict.error->message();
  // No data at all, and parse errors that give no output.
  EXPECT_EQ(second.RenderTemplateToBuffer("plain {{ 1 }}", nullptr).output, "plain 1");
  // Parsing fails before anything is executed, so even the leading "x " is missing from the
  // output, unlike the "prod:" kept above.
  RenderResult bad = second.RenderTemplateToBuffer("x {{ end }}", &data);
  EXPECT_EQ(bad.output, "");
  EXPECT_EQ(bad.error->message(), "template: stringTemplate:1: unexpected {{end}}");
}

TEST(TemplateData, ReleaseFieldsByGoName) {
  model::ReleaseSpec rel;
  rel.Name = "web";
  // This text contains an action itself. It must come out as it is, because values inserted by a
  // template are not rendered a second time.
  rel.Chart = "stable/{{ .Environment.Name }}";
  rel.Namespace = "front";
  rel.Labels = {{"tier", "frontend"}};
  // Wait is set and prints true; Force is left unset and prints as <nil> rather than false.
  rel.Wait = true;
  rel.Values = {value::Value::String("values.yaml")};
  Context ctx;
  // Rendering a text never calls the reader, so a null one will do.
  templateTextRenderer r{nullptr, &ctx, ReleaseTemplateData(prodEnv(), rel)};
  auto out = r.RenderTemplateText(
      "{{ .Release.Name }} {{ .Release.Chart }} {{ .Release.Labels.tier }} {{ .Release.Wait }} "
      "{{ .Release.Force }} {{ .Release.Values }} {{ .Environment.Values.replicas }}");
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(*out, "web stable/{{ .Environment.Name }} frontend true <nil> [values.yaml] 3");
  // Environment values files see no environment at all.
  templateTextRenderer empty{nullptr, &ctx, EnvironmentTemplateData(model::EmptyEnvironment, "")};
  // The name is empty and the values are an empty map, so printing them works even in strict mode;
  // only a key looked up inside would fail.
  EXPECT_EQ(*empty.RenderTemplateText("[{{ .Environment.Name }}]{{ .Environment.Values }}"),
            "[]map[]");
}

}  // namespace
}  // namespace tmpl
