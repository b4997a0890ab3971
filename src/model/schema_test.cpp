/*
 * Checks what the record schemas yield in use: the template view of a release, the merge of two
 * state documents, and the first pass that reads environments. The view test fills a ReleaseSpec
 * by hand and compares the resulting value with the names, types and printed text a template would
 * meet. The merge test gives both documents clashing and fresh values, so that each rule shows in
 * the result. The last test runs two decoders over the same texts and holds one against the other
 * instead of against fixed expectations.
 */
#include <gtest/gtest.h>

#include "model/decode.h"
#include "value/format.h"

namespace model {
namespace {

using value::Value;

TEST(ReleaseView, FieldsInOrderWithTheTypesTemplatesObserve) {
  ReleaseSpec r;
  r.Name = "web";
  r.Timeout = 30;
  // Filled by position: name, events, command, args. The same order shows in the printed form
  // expected below, "{h [prepare] echo [a]}".
  r.Hooks = {{"h", {"prepare"}, "echo", {"a"}}};
  r.Labels = {{"tier", "front"}};
  r.Secrets = {"s.yaml"};
  r.SetValues = {{"k", "v", "", {}}};
  r.Values = {Value::String("values.yaml")};
  const Value v = toValue(r);
  ASSERT_EQ(v.typeName(), "state.ReleaseSpec");
  std::vector<std::string> names;
  for (const auto& [name, _] : v.record().fields) names.push_back(name);
  // The order is that of the rows in the ReleaseSpec table. Rows with an empty template name, such
  // as needs, and the bookkeeping row must not turn up here.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Chart", "Version", "Verify", "Devel", "Wait", "Timeout",
                                      "RecreatePods", "Force", "Installed", "MissingFileHandler",
                                      "Hooks", "Name", "Namespace", "Labels", "Values", "Secrets",
                                      "SetValues", "EnvValues", "ValuesPathPrefix"}));
  // An unknown name gives a nil value, which looks just like an absent optional field. The check
  // of the names above is what tells the two apart.
  auto field = [&](std::string_view name) {
    for (const auto& [n, f] : v.record().fields)
      if (n == name) return f;
    return Value();
  };
  struct Case {
    std::string field, type, printed;
  } cases[] = {
      {"Name", "string", "web"},
      {"Verify", "<nil>", "<nil>"},  // absent optional fields are nil
      {"Timeout", "int", "30"},
      {"Hooks", "[]interface {}", "[{h [prepare] echo [a]}]"},
      {"Labels", "map[string]string", "map[tier:front]"},
      {"Secrets", "[]string", "[s.yaml]"},
      {"SetValues", "[]interface {}", "[{k v  []}]"},
      {"Values", "[]interface {}", "[values.yaml]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Value f = field(c.field);
    EXPECT_EQ(f.typeName(), c.type);
    EXPECT_EQ(value::toString(f), c.printed);
  }
  // A list of records reports only "[]interface {}", so the type name of an element has to be
  // checked on the element itself.
  EXPECT_EQ(field("Hooks").list().front().typeName(), "event.Hook");
  EXPECT_EQ(field("SetValues").list().front().typeName(), "state.SetValue");
}

TEST(MergeDocument, EachFieldByItsRule) {
  HelmState into, later;
  into.Namespace = "first";
  into.HelmDefaults.Args = {"--x"};
  into.Templates["t"].Release.Chart = "one";
  into.FilePath = "a.yaml";
  later.Namespace = "second";
  later.DeprecatedContext = "ctx";
  later.HelmDefaults.Args = {"--y"};
  later.HelmDefaults.Wait = true;
  later.Templates["t"].Release.Chart = "two";
  later.Templates["u"].Release.Chart = "three";
  later.Repositories = {{"r", "https://r", "", "", "", ""}};
  later.FilePath = "b.yaml";
  // The second document is moved from and must not be read after this call.
  mergeDocument(into, std::move(later));
  EXPECT_EQ(into.Namespace, "first");        // taken only while empty
  EXPECT_EQ(into.DeprecatedContext, "ctx");  // still empty, so taken
  EXPECT_EQ(into.HelmDefaults.Args, (std::vector<std::string>{"--x", "--y"}));
  EXPECT_TRUE(into.HelmDefaults.Wait);                     // record merged field by field
  EXPECT_EQ(into.Templates.at("t").Release.Chart, "one");  // a known name keeps its entry
  EXPECT_EQ(into.Templates.at("u").Release.Chart, "three");
  ASSERT_EQ(into.Repositories.size(), 1u);
  EXPECT_EQ(into.FilePath, "a.yaml");  // belongs to the file, never merged
}

// The first pass reads only the environments of a state file, but must fail
// where the full reading fails, with the same error.
TEST(DecodeEnvironmentDocuments, FailsAsDecodeDocumentsAndKeepsTheEnvironments) {
  // The texts vary where the trouble sits: in no place, in a release, in a second document, in
  // helmDefaults, in unknown keys, or at the top level, where a list stands in place of a mapping.
  const char* texts[] = {
      "environments:\n  prod:\n    values: [a.yaml, b.yaml]\nreleases:\n- name: web\n"
      "  labels: {tier: front}\n  values: [{a: 1}]\n---\nenvironments:\n  dev: {}\n"
      "charts:\n- name: old\n",
      "environments: {prod: {values: [a.yaml]}}\nreleases:\n- name: web\n  timeout: soon\n",
      "releases:\n- name: web\n---\nenvironments: [x]\n",
      "helmDefaults: {wait: maybe}\nenvironments: {prod: {}}\n",
      "environments: {prod: {}}\nunknown: 1\nreleases:\n- name: a\n  nope: 2\n",
      "releases: [{name: [x]}]\n",
      "- a\n",
  };
  for (const char* text : texts) {
    for (bool strict : {false, true}) {
      auto full = decodeDocuments(text, strict);
      auto env = decodeEnvironmentDocuments(text, strict);
      // Once both are known to agree, a failure of one means a failure of the other, so both
      // error() calls below have an error to read.
      ASSERT_EQ(full.has_value(), env.has_value()) << text;
      if (!full) {
        EXPECT_EQ(full.error().index, env.error().index) << text;
        EXPECT_EQ(full.error().cause.message(), env.error().cause.message()) << text;
        continue;
      }
      ASSERT_EQ(full->size(), env->size()) << text;
      for (size_t i = 0; i < full->size(); ++i) {
        const HelmState &f = (*full)[i], &e = (*env)[i];
        // Equal sizes, together with finding every name of one map in the other, prove that both
        // hold the same environments.
        ASSERT_EQ(f.Environments.size(), e.Environments.size()) << text;
        for (const auto& [name, spec] : f.Environments)
          EXPECT_EQ(e.Environments.at(name).Values, spec.Values) << text;
        // Releases keep their number (charts and releases may not both be
        // given), not their content.
        EXPECT_EQ(f.Releases.size(), e.Releases.size()) << text;
        EXPECT_EQ(f.DeprecatedReleases.size(), e.DeprecatedReleases.size()) << text;
        // The name stands in for the whole content: "web" in the first text must come back as an
        // entry with an empty name.
        for (const ReleaseSpec& r : e.Releases) EXPECT_TRUE(r.Name.empty()) << text;
      }
    }
  }
}

}  // namespace
}  // namespace model
