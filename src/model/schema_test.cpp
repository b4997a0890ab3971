/*
 * Checks the record tables through the calls that use them: what a template sees of a release, how
 * a later document joins an earlier one, and which environments the first pass finds. The merge
 * test fills two states so that each rule has something to decide, then inspects the earlier one.
 * The last test runs the environment pass alone where it should succeed, and beside the full
 * decoding where both must fail with the same error.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/decode.h"
#include "value/format.h"

namespace model {
namespace {

using value::Value;

TEST(ReleaseView, FieldsInOrderWithTheTypesTemplatesObserve) {
  ReleaseSpec r;
  r.Name = "web";
  r.Timeout = 30;
  r.Hooks = {{"h", {"prepare"}, "echo", {"a"}}};
  r.Labels = {{"tier", "front"}};
  r.Secrets = {"s.yaml"};
  r.SetValues = {{"k", "v", "", {}}};
  r.Values = {Value::String("values.yaml")};
  const Value v = toValue(r);
  ASSERT_EQ(v.typeName(), "state.ReleaseSpec");
  std::vector<std::string> names;
  for (const auto& [name, _] : v.record().fields) names.push_back(name);
  // Only rows with a template name appear, in table order, so keys such as createNamespace are
  // missing here. A new named row in the release table has to be added at the same position.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Chart", "Version", "Verify", "Devel", "Wait", "Timeout",
                                      "RecreatePods", "Force", "Installed", "MissingFileHandler",
                                      "Hooks", "Name", "Namespace", "Labels", "Values", "Secrets",
                                      "SetValues", "EnvValues", "ValuesPathPrefix"}));
  // A name that is not in the record comes back as nil, the same as an absent optional; for
  // Verify, the name list checked above tells the two apart.
  auto field = [&](std::string_view name) {
    for (const auto& [n, f] : v.record().fields)
      if (n == name) return f;
    return Value();
  };
  // Lists of records report interface elements, while lists and maps of text keep string. Printing
  // keeps empty text: a set value with name k, value v, no file and no values gives {k v  []},
  // with two spaces where the file would be.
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
  // Both states define t, so addNew leaves the earlier entry whole; u is new and is taken over.
  later.Templates["t"].Release.Chart = "two";
  later.Templates["u"].Release.Chart = "three";
  later.Repositories = {{"r", "https://r", "", "", "", ""}};
  later.FilePath = "b.yaml";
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

// The first pass reads only the environments of a state file: what any other
// key holds cannot stop it, while a document it cannot read, or environments
// that do not decode, fail it as they fail the full reading.
TEST(DecodeEnvironmentDocuments, ReadsTheEnvironmentsWhateverElseTheDocumentsHold) {
  struct Case {
    const char* text;
    std::vector<std::string> environments;  // empty with failsAlike
    bool failsAlike;
  } cases[] = {
      {"environments:\n  prod:\n    values: [a.yaml, b.yaml]\nreleases:\n- name: web\n"
       "  labels: {tier: front}\n  values: [{a: 1}]\n---\nenvironments:\n  dev: {}\n"
       "charts:\n- name: old\n",
       {"dev", "prod"},
       false},
      // What a key rendered from a value the first pass does not have reads as.
      {"environments: {prod: {values: [a.yaml]}}\nreleases:\n- name: web\n"
       "  installed: <no value>\n  timeout: soon\n",
       {"prod"},
       false},
      {"helmDefaults: {wait: maybe}\nenvironments: {prod: {}}\n", {"prod"}, false},
      {"environments: {prod: {}}\nunknown: 1\nreleases:\n- name: a\n  nope: 2\n", {"prod"}, false},
      {"releases: [{name: [x]}]\n[1, 2]: x\n", {}, false},
      {"<<: {environments: {prod: {}}}\nnamespace: [x]\n", {"prod"}, false},
      {"releases:\n- name: web\n---\nenvironments: [x]\n", {}, true},
      {"environments: {prod: {values: {a: 1}}}\n", {}, true},
      {"- a\n", {}, true},
      {"environments: {prod: {}\n", {}, true},
  };
  for (const Case& c : cases) {
    auto env = decodeEnvironmentDocuments(c.text);
    if (c.failsAlike) {
      auto full = decodeDocuments(c.text, false);
      ASSERT_FALSE(full.has_value()) << c.text;
      ASSERT_FALSE(env.has_value()) << c.text;
      // Both passes must blame the same document for the same cause, so a bad file reads the same
      // whichever pass meets it.
      EXPECT_EQ(full.error().index, env.error().index) << c.text;
      EXPECT_EQ(full.error().cause.message(), env.error().cause.message()) << c.text;
      continue;
    }
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(env.has_value()) << c.text << env.error().cause.message();
    std::vector<std::string> names;
    for (const HelmState& doc : *env) {
      for (const auto& [name, spec] : doc.Environments) names.push_back(name);
      // Nothing but the environments is read.
      EXPECT_TRUE(doc.Releases.empty() && doc.DeprecatedReleases.empty()) << c.text;
    }
    // In the first case prod stands in the first document and dev in the second, so the names are
    // sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.environments) << c.text;
  }
  // The table compares names only; this checks that an environment's values are decoded too, in
  // file order.
  auto env = decodeEnvironmentDocuments("environments:\n  prod:\n    values: [a.yaml, b.yaml]\n");
  ASSERT_TRUE(env.has_value());
  EXPECT_EQ(env->front().Environments.at("prod").Values,
            (std::vector<std::string>{"a.yaml", "b.yaml"}));
}

}  // namespace
}  // namespace model
