/*
 * Renders small templates that use include, tpl and required, and compares output and error text
 * exactly. Most tests hand a table of cases to runTable, which renders each text from memory with
 * one shared context and data value. The last two go through FileRenderer instead, as state files
 * and values files do, with a map standing in for the disk. In the expected messages
 * "stringTemplate" is the outer text and "tpl" is a text rendered by tpl; lines count from 1 and
 * columns from 0.
 */
#include "tmpl/chart_funcs.h"

#include <gtest/gtest.h>

#include <map>

#include "tmpl/data.h"
#include "tmpl/file_renderer.h"

namespace tmpl {
namespace {

// The keys are const so that the pairs have the entry type a map is built from, and the list can
// be passed on as it is.
value::Value dataOf(std::initializer_list<std::pair<const std::string, value::Value>> entries) {
  return value::Value::FromMap(value::Map(entries));
}

struct Case {
  const char* name;
  const char* text;
  const char* out;
  const char* err;  // the whole message; empty: no error
};

// Uses EXPECT, so one failing case does not hide the later ones; the case name tells them apart.
void runTable(const Context& ctx, const value::Value& data, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    RenderResult r = ctx.RenderTemplateToBuffer(c.text, &data);
    // Output is compared for failing cases too, because a render that fails keeps the text written
    // before the error: "x{{ include \"nope\" . }}" leaves "x".
    EXPECT_EQ(r.output, c.out) << c.name;
    EXPECT_EQ(r.error ? r.error->message() : "", c.err) << c.name;
  }
}

// Template "r" includes itself with no end condition, so the depth limit alone stops it. The
// message must appear once, not wrapped again in "error calling include" by each level on the way
// out.
TEST(ChartFuncs, IncludeRecursionStopsAtTheDepthLimit) {
#if defined(__SANITIZE_THREAD__)
  // GTEST_SKIP returns from the test, so the code below is still compiled but does not run.
  GTEST_SKIP() << "ThreadSanitizer cannot record stacks this deep";
#endif
  Context ctx;
  auto data = dataOf({});
  runTable(ctx, data,
           {
               {"endless recursion stops at the depth limit",
                "{{ define \"r\" }}{{ include \"r\" . }}{{ end }}{{ include \"r\" . }}", "",
                "template: stringTemplate:1:19: executing \"r\" at <include \"r\" .>: exceeded "
                "maximum template depth (100000)"},
           });
}

// Covers what include hands over and what it gives back. Its second argument becomes both "." and
// "$" inside the named template, and its result is a text that can be piped, stored or measured. A
// failure inside reports two positions, the include call at 2:26 and then the failing field at 2:3
// under the name of the inner template.
TEST(ChartFuncs, Include) {
  Context ctx;
  // The number n serves as data that is not a map, to show that include passes a value of another
  // kind through.
  auto data = dataOf({{"name", value::Value::String("web")}, {"n", value::Value::Int(3)}});
  runTable(
      ctx, data,
      {
          {"piped into nindent",
           "{{ define \"labels\" }}app: {{ .name }}\ntier: web{{ end }}labels:{{ include "
           "\"labels\" . | nindent 2 }}",
           "labels:\n  app: web\n  tier: web", ""},
          {"data becomes . and $",
           "{{ define \"d\" }}{{ . }}/{{ $ }}{{ end }}{{ include \"d\" .n }}", "3/3", ""},
          {"nil data prints as no value",
           "{{ define \"d\" }}{{ . }}{{ end }}{{ include \"d\" nil }}", "<no value>", ""},
          {"a result, not output",
           "{{ define \"d\" }}ab{{ end }}{{ $x := include \"d\" . }}{{ len $x }}", "2", ""},
          {"nested includes",
           "{{ define \"a\" }}[{{ include \"b\" . }}]{{ end }}{{ define \"b\" }}b{{ end }}{{ "
           "include \"a\" . }}",
           "[b]", ""},
          {"unknown name", "x{{ include \"nope\" . }}", "x",
           "template: stringTemplate:1:4: executing \"stringTemplate\" at <include \"nope\" "
           ".>: error calling include: "
           "template: no template \"nope\" associated with template \"stringTemplate\""},
          {"unknown name inside tpl names the outer set",
           "{{ tpl \"{{ include \\\"nope\\\" . }}\" . }}", "",
           "template: stringTemplate:1:3: executing \"stringTemplate\" at <tpl \"{{ include "
           "\\\"nope\\\" . }}\" .>: error calling tpl: template: tpl:1:3: executing \"tpl\" at "
           "<include \"nope\" .>: error calling include: template: no template \"nope\" "
           "associated with template \"stringTemplate\""},
          {"failure inside names its template",
           "{{ define \"x\" }}\n{{ .missing }}{{ end }}{{ include \"x\" . }}", "",
           "template: stringTemplate:2:26: executing \"stringTemplate\" at <include \"x\" .>: "
           "error calling include: "
           "template: stringTemplate:2:3: executing \"x\" at <.missing>: map has no entry for "
           "key \"missing\""},
          {"name must be text", "{{ include 1 . }}", "",
           "template: stringTemplate:1:11: executing \"stringTemplate\" at <1>: expected "
           "string; found 1"},
      });
}

// A text given to tpl sees the templates of the calling set, but its own definitions do not leak
// back: in "own defines stay its own" the inner "q" prints Q, then the outer call to "q" fails.
// Positions after "tpl:" count within the inner text, so ".zz" on its second line, behind two
// spaces and the opening braces, is at 2:5. Parse errors give a line only.
TEST(ChartFuncs, Tpl) {
  Context ctx;
  // The entry tmpl is itself a template. With a = 1 and "p" defined as P it gives "2-P": add1
  // makes 2, and include finds "p" in the calling set.
  auto data = dataOf({{"a", value::Value::Int(1)},
                      {"tmpl", value::Value::String("{{ .a | add1 }}-{{ include \"p\" . }}")},
                      {"s", value::Value::String("plain")}});
  runTable(
      ctx, data,
      {
          {"renders text with data and functions", "{{ tpl \"{{ .a }}-{{ upper \\\"x\\\" }}\" . }}",
           "1-X", ""},
          {"sees the set's templates", "{{ define \"p\" }}P{{ end }}{{ tpl .tmpl . }}", "2-P", ""},
          {"template action reaches the set",
           "{{ define \"p\" }}P{{ .a }}{{ end }}{{ tpl \"{{ template \\\"p\\\" . }}\" . }}", "P1",
           ""},
          {"text without actions", "{{ tpl .s . }}", "plain", ""},
          {"other data", "{{ tpl \"{{ . }}\" 5 }}", "5", ""},
          {"own defines stay its own",
           "{{ tpl \"{{ define \\\"q\\\" }}Q{{ end }}{{ template \\\"q\\\" }}\" . }}{{ template "
           "\"q\" }}",
           "Q",
           "template: stringTemplate:1:74: executing \"stringTemplate\" at <{{template \"q\"}}>: "
           "template \"q\" not defined"},
          {"parse error names the line inside the text", "{{ tpl \"a\\n{{ .a \" . }}", "",
           "template: stringTemplate:1:3: executing \"stringTemplate\" at <tpl \"a\\n{{ .a \" .>: "
           "error calling tpl: "
           "template: tpl:2: unclosed action"},
          {"unknown function inside the text", "{{ tpl \"{{ nope }}\" . }}", "",
           "template: stringTemplate:1:3: executing \"stringTemplate\" at <tpl \"{{ nope }}\" .>: "
           "error calling tpl: "
           "template: tpl:1: function \"nope\" not defined"},
          {"execution error names line and column inside the text",
           "{{ tpl \"x\\n  {{ .zz }}\" . }}", "",
           "template: stringTemplate:1:3: executing \"stringTemplate\" at <tpl \"x\\n  {{ .zz }}\" "
           ".>: error calling tpl: "
           "template: tpl:2:5: executing \"tpl\" at <.zz>: map has no entry for key \"zz\""},
      });
}

// Nil and the empty text are the values refused; zero and an empty list pass through unchanged. A
// pipe supplies the last argument, so .x | required "m" checks .x. The missing entry is fetched
// with index, which yields nil and lets required report its own message; a plain .y would fail
// earlier with "map has no entry for key".
TEST(ChartFuncs, Required) {
  Context ctx;
  auto data = dataOf({{"empty", value::Value::String("")},
                      {"zero", value::Value::Int(0)},
                      {"list", value::Value::NewList()},
                      {"x", value::Value::String("v")}});
  runTable(
      ctx, data,
      {
          {"a text passes", "{{ required \"x is needed\" .x }}", "v", ""},
          {"zero is a value", "{{ required \"m\" .zero }}", "0", ""},
          {"an empty list is a value", "{{ required \"m\" .list }}", "[]", ""},
          {"pipeable", "{{ .x | required \"m\" | upper }}", "V", ""},
          {"empty text fails with the message", "{{ required \"set empty, please\" .empty }}", "",
           "template: stringTemplate:1:3: executing \"stringTemplate\" at <required \"set empty, "
           "please\" .empty>: "
           "error calling required: set empty, please"},
          {"nil fails", "{{ required \"m\" nil }}", "",
           "template: stringTemplate:1:3: executing \"stringTemplate\" at <required \"m\" nil>: "
           "error calling required: m"},
          {"missing entry through index", "{{ required \"no y\" (index . \"y\") }}", "",
           "template: stringTemplate:1:3: executing \"stringTemplate\" at <required \"no y\" "
           "(index . \"y\")>: "
           "error calling required: no y"},
      });
}

// Files served from memory.
ReadFileFn fakeFiles(std::map<std::string, std::string> files) {
  // The returned function owns the map, so it stays usable after the caller's temporary is gone.
  return [files = std::move(files)](const std::string& path) -> errors::Result<std::string> {
    auto it = files.find(path);
    // An absent path is an error result, worded like a failed open. With fakeFiles({}) that holds
    // for every path, so those tests prove that nothing is read.
    if (it == files.end()) return errors::fail("open " + path + ": no such file or directory");
    return it->second;
  };
}

// The map is taken by value, so a caller can pass values, change its own copy and build another
// environment from it.
model::Environment envWith(const char* name, value::Map values) {
  return {name, value::Value::FromMap(std::move(values))};
}

// A state file is rendered twice: leniently without values, then with them.
TEST(ChartFuncs, InStateFile) {
  // No newline follows the define, so the output begins directly with "releases:".
  const std::string state =
      "{{ define \"ns\" }}{{ .Environment.Name }}-apps{{ end }}"
      "releases:\n"
      "- name: web\n"
      "  namespace: {{ include \"ns\" . }}\n"
      "  values:\n"
      "  - host: {{ tpl .Environment.Values.hostTemplate . | quote }}\n"
      "    image: {{ getOrNil \"image\" .Environment.Values | required \"image is required\" }}\n";
  value::Map values;
  values["hostTemplate"] = value::Value::String("{{ .Environment.Name }}.example.org");
  values["image"] = value::Value::String("nginx");
  Context first;
  // Lenient rendering does not rescue the missing hostTemplate, since tpl declares its first
  // parameter as text.
  first.preRender = true;
  // The renderer keeps a pointer to the context, which must therefore outlive it.
  FileRenderer pass1{fakeFiles({}), &first, EnvironmentTemplateData(envWith("prod", {}), "")};
  RenderResult r1 = pass1.RenderTemplateContentToBuffer(state);
  // Without values the first pass fails at the template text, keeping what came before.
  EXPECT_EQ(r1.output, "releases:\n- name: web\n  namespace: prod-apps\n  values:\n  - host: ");
  ASSERT_TRUE(r1.error.has_value());

  Context second;
  FileRenderer pass2{fakeFiles({}), &second, EnvironmentTemplateData(envWith("prod", values), "")};
  auto out = pass2.RenderTemplateContentToString(state);
  // Stops the test before *out is read, and prints the render error as the reason.
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(*out,
            "releases:\n- name: web\n  namespace: prod-apps\n  values:\n"
            "  - host: \"prod.example.org\"\n    image: nginx\n");

  // getOrNil turns the erased entry into nil instead of failing itself, so the message comes from
  // required.
  values.erase("image");
  FileRenderer pass3{fakeFiles({}), &second, EnvironmentTemplateData(envWith("prod", values), "")};
  auto missing = pass3.RenderTemplateContentToString(state);
  ASSERT_FALSE(missing.has_value());
  // Looks for a part of the message only, leaving the position in the state text out of the check.
  EXPECT_NE(missing.error().message().find("error calling required: image is required"),
            std::string::npos)
      << missing.error().message();
}

TEST(ChartFuncs, InValuesFile) {
  // The "-}}" after end removes the newline behind the define, so the first output line is
  // "replicas: 2" and not an empty one.
  const std::string file =
      "{{- define \"common\" }}replicas: {{ .Environment.Values.replicas }}{{ end -}}\n"
      "{{ include \"common\" . }}\n"
      "name: {{ tpl \"{{ .Environment.Name }}-db\" . }}\n"
      "password: {{ .Environment.Values.password | required \"password is required\" }}\n";
  Context ctx;
  value::Map values;
  values["replicas"] = value::Value::Int(2);
  values["password"] = value::Value::String("s3cret");
  FileRenderer r{fakeFiles({{"values.yaml.gotmpl", file}}), &ctx,
                 EnvironmentTemplateData(envWith("prod", values), "")};
  auto out = r.RenderToBytes("values.yaml.gotmpl");
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(*out, "replicas: 2\nname: prod-db\npassword: s3cret\n");

  // The key stays present but empty, so this exercises the empty-text rule of required and not a
  // missing entry.
  values["password"] = value::Value::String("");
  FileRenderer empty{fakeFiles({{"values.yaml.gotmpl", file}}), &ctx,
                     EnvironmentTemplateData(envWith("prod", values), "")};
  auto failed = empty.RenderToBytes("values.yaml.gotmpl");
  ASSERT_FALSE(failed.has_value());
  // The renderer puts the file name in front, while the template is still called stringTemplate.
  // Position 4:44 is the word "required": ten characters of "password: ", three for the opening
  // braces and space, 28 for the field path and three for the pipe with its spaces. The piped
  // value is not shown between the angle brackets.
  EXPECT_EQ(
      failed.error().message(),
      "failed to render [values.yaml.gotmpl], because of template: stringTemplate:4:44: executing "
      "\"stringTemplate\" at <required \"password is required\">: error calling required: password "
      "is required");
}

}  // namespace
}  // namespace tmpl
