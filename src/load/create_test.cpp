/*
 * Feeds short YAML texts to CreateFromYaml and checks the state or the error that comes back, from
 * plain decoding through document merging, older keys and strictness to environment failures. The
 * `load` helper builds new options and a new in-memory file system for each call, so no test
 * depends on what another left behind. Environment loading runs for real as the last step: the
 * tests ask either for "default", which resolves to an empty environment when undeclared, or for
 * an undeclared "prod", which fails. Error tests check the message text and also whether the error
 * carries the StateLoadError kind.
 */
#include "load/create.h"

#include <gtest/gtest.h>

#include "host/files/memory_file_system.h"
#include "load/environment_load.h"

namespace {

// State files are read in /work, which holds no other file.
state::DecodeOptions optionsFor(bool strict) {
  auto files = std::make_shared<host::MemoryFileSystem>();
  files->addDir("/work");
  (void)files->chdir("/work");
  // Without a `loadedEnv` the environment is loaded on every call. The null Helm is enough because
  // no test here selects an environment that lists secrets files.
  return state::DecodeOptions{nullptr, files, strict, false, nullptr, std::nullopt};
}

// Strict is the default here, so a test that passes no flag also shows that its keys are known to
// the decoder.
errors::Result<state::HelmState> load(std::string_view yaml, bool strict = true,
                                      const std::string& env = "default") {
  return state::CreateFromYaml(optionsFor(strict), yaml, "quaydeck.yaml", env);
}

std::vector<std::string> names(const std::vector<state::ReleaseSpec>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(r.Name);
  return out;
}

// Empty text still gives a usable state: the path, base path and file system are filled in
// although no document set anything.
TEST(CreateFromYamlTest, EmptyContentLoadsTheDefaultEnvironment) {
  auto st = load("");
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(st->Releases.empty());
  EXPECT_EQ(st->Env.Name, "default");
  EXPECT_EQ(st->FilePath, "quaydeck.yaml");
  EXPECT_EQ(st->basePath, "/work");
  EXPECT_NE(st->files, nullptr);
}

TEST(CreateFromYamlTest, DecodesEveryRecord) {
  auto st = load(R"(
helmDefaults: {kubeContext: ctx, tillerNamespace: tiller, args: [--a], verify: true, wait: true, timeout: 60, force: true}
repositories:
- {name: stable, url: "https://charts", certFile: c, keyFile: k, username: u, password: p}
environments:
  prod: {values: [prod.yaml], secrets: [s.yaml]}
templates:
  base: {chart: stable/base, wait: false}
quaydecks: [sub/*.yaml]
namespace: ns
releases:
- name: web
  chart: stable/web
  version: 1.10
  installed: false
  timeout: 30
  missingFileHandler: Warn
  labels: {tier: front}
  values: [v.yaml, {replicas: 2, 1: one}]
  secrets: [sec.yaml]
  set: [{name: a, value: b}, {name: f, file: x.txt}, {name: l, values: [1, 2]}]
  env: [{name: e, value: HOME}]
  valuesPathPrefix: pre/
  hooks: [{name: h, events: [prepare], command: echo, args: [hi]}]
)");
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(st->HelmDefaults.KubeContext, "ctx");
  EXPECT_EQ(st->HelmDefaults.Args, std::vector<std::string>{"--a"});
  EXPECT_TRUE(st->HelmDefaults.Verify && st->HelmDefaults.Wait && st->HelmDefaults.Force);
  EXPECT_EQ(st->HelmDefaults.Timeout, 60);
  ASSERT_EQ(st->Repositories.size(), 1u);
  EXPECT_EQ(st->Repositories[0].Password, "p");
  // Declaring prod does not load it: "default" is selected, so prod.yaml and s.yaml are never
  // opened and need not exist.
  EXPECT_EQ(st->Environments.at("prod").Secrets, std::vector<std::string>{"s.yaml"});
  EXPECT_EQ(st->Templates.at("base").Release.Chart, "stable/base");
  // A written `false` is held as a set optional, unlike the release below, which leaves `wait` out
  // and gets nullopt.
  EXPECT_EQ(st->Templates.at("base").Release.Wait, std::optional<bool>(false));
  EXPECT_EQ(st->Quaydecks, std::vector<std::string>{"sub/*.yaml"});
  ASSERT_EQ(st->Releases.size(), 1u);
  const auto& r = st->Releases[0];
  EXPECT_EQ(r.Version, "1.10");  // any scalar reads as text
  EXPECT_EQ(r.Installed, std::optional<bool>(false));
  EXPECT_EQ(r.Wait, std::nullopt);  // absent stays distinguishable from false
  EXPECT_EQ(r.Timeout, std::optional<int64_t>(30));
  EXPECT_EQ(r.MissingFileHandler, std::optional<std::string>("Warn"));
  EXPECT_EQ(r.Labels.at("tier"), "front");
  ASSERT_EQ(r.Values.size(), 2u);
  EXPECT_EQ(r.Values[0].asString(), "v.yaml");
  // The inline map mixes a text key with the number key 1, and arrives as an AnyMap.
  EXPECT_EQ(r.Values[1].kind(), value::Kind::AnyMap);
  ASSERT_EQ(r.SetValues.size(), 3u);
  EXPECT_EQ(r.SetValues[1].File, "x.txt");
  // The numbers 1 and 2 in the list become texts, as the version does.
  EXPECT_EQ(r.SetValues[2].Values, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(r.EnvValues[0].Value, "HOME");
  ASSERT_EQ(r.Hooks.size(), 1u);
  EXPECT_EQ(r.Hooks[0].Args, std::vector<std::string>{"hi"});
}

// The third document is empty and must add nothing and raise no error. The first two overlap on
// purpose, to show which fields append and which keep their first value.
TEST(CreateFromYamlTest, MergesDocumentsInOrder) {
  auto st = load(R"(
namespace: first
releases: [{name: a}]
environments: {prod: {values: [one.yaml]}}
helmDefaults: {args: [--x]}
---
namespace: second
releases: [{name: b}]
environments: {prod: {values: [two.yaml]}, stage: {}}
helmDefaults: {wait: true, args: [--y]}
---
)");
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(names(st->Releases), (std::vector<std::string>{"a", "b"}));
  // For a single text the first document wins, while the lists of releases and of Helm arguments
  // grow in document order.
  EXPECT_EQ(st->Namespace, "first");
  EXPECT_TRUE(st->HelmDefaults.Wait);
  EXPECT_EQ(st->HelmDefaults.Args, (std::vector<std::string>{"--x", "--y"}));
  // An environment declared twice is not merged inside: prod keeps one.yaml and two.yaml is
  // dropped, while the new name stage is added.
  EXPECT_EQ(st->Environments.at("prod").Values, std::vector<std::string>{"one.yaml"});
  EXPECT_TRUE(st->Environments.contains("stage"));
}

TEST(CreateFromYamlTest, DeprecatedKeys) {
  struct Case {
    std::string yaml;
    std::vector<std::string> releases;
    std::string kubeContext;
  };
  // The last case sets both context keys, and c2 from helmDefaults wins over the older c1.
  const std::vector<Case> cases = {
      {"charts: [{name: old}]\n", {"old"}, ""},
      {"context: c1\n", {}, "c1"},
      {"context: c1\nhelmDefaults: {kubeContext: c2}\n", {}, "c2"},
  };
  for (const auto& c : cases) {
    auto st = load(c.yaml);
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(names(st->Releases), c.releases) << c.yaml;
    // The old list is emptied once its releases have moved, so a release is not held in two
    // places.
    EXPECT_TRUE(st->DeprecatedReleases.empty());
    EXPECT_EQ(st->HelmDefaults.KubeContext, c.kubeContext) << c.yaml;
  }
  // The two sections stand in separate documents, so the conflict shows only after merging.
  auto both = load("charts: [{name: a}]\n---\nreleases: [{name: b}]\n");
  ASSERT_FALSE(both);
  EXPECT_EQ(
      both.error().message(),
      "failed to parse quaydeck.yaml: you can't specify both `charts` and `releases` sections");
  // This failure has no underlying error to wrap, so it is a plain error without the
  // StateLoadError kind.
  EXPECT_EQ(errors::errorAs<state::StateLoadError>(both.error()), nullptr);
}

TEST(CreateFromYamlTest, DocumentErrorsNameFileIndexAndLine) {
  struct Case {
    std::string yaml;
    bool strict;
    std::string prefix;  // start of the message
    std::string cause;   // text the reader's message must hold ("" when loading succeeds)
  };
  // Documents are counted from 1 in messages, so a fault in the text after the first `---` is
  // reported at index 2.
  const std::string doc1 = "failed to read quaydeck.yaml: reading document at index 1: ";
  const std::string doc2 = "failed to read quaydeck.yaml: reading document at index 2: ";
  // Unknown and repeated keys are tried in strict mode, and the same `bogus` key loads when strict
  // is off. The last two cases run with strict off to show that a value of the wrong type fails
  // even then.
  const std::vector<Case> cases = {
      {"releases: []\nbogus: 1\n", true, doc1,
       "line 2: field bogus not found in type state.HelmState"},
      {"releases: []\nbogus: 1\n", false, "", ""},
      {"releases:\n- name: a\n  nmae: b\n", true, doc1,
       "line 3: field nmae not found in type state.ReleaseSpec"},
      {"namespace: a\nnamespace: b\n", true, doc1, "line 2: field namespace already set"},
      {"releases: [{name: a, labels: {x: 1, x: 2}}]\n", true, doc1, "key \"x\" already set in map"},
      {"namespace: x\n---\nreleases: [\n", true, doc2, "yaml:"},
      {"releases: {name: a}\n", false, doc1,
       "line 1: cannot unmarshal !!map into []state.ReleaseSpec"},
      {"helmDefaults: {wait: maybe}\n", false, doc1, "cannot unmarshal !!str `maybe` into bool"},
  };
  for (const auto& c : cases) {
    auto st = load(c.yaml, c.strict);
    // An empty cause marks a case that must load, so the error checks below are skipped for it.
    if (c.cause.empty()) {
      EXPECT_TRUE(st) << c.yaml << st.error().message();
      continue;
    }
    ASSERT_FALSE(st) << c.yaml;
    const std::string& msg = st.error().message();
    EXPECT_EQ(msg.substr(0, c.prefix.size()), c.prefix) << msg;
    EXPECT_NE(msg.find(c.cause), std::string::npos) << msg;
    const auto* le = errors::errorAs<state::StateLoadError>(st.error());
    ASSERT_NE(le, nullptr);
    // The kind keeps the two halves of the message apart, and joining them with ": " must give the
    // full text again.
    EXPECT_EQ(msg, le->msg + ": " + le->Cause.message());
  }
}

// The release takes its chart from the anchor, and its own namespace, written after the merge key,
// replaces "shared". Strict mode is on, so overriding a merged key does not count as setting it
// twice.
TEST(CreateFromYamlTest, MergeKeysApplyWhereTheyStand) {
  auto st = load(R"(
templates:
  base: &base {chart: stable/base, namespace: shared}
releases:
- <<: *base
  name: one
  namespace: own
)");
  ASSERT_TRUE(st) << st.error().message();
  ASSERT_EQ(st->Releases.size(), 1u);
  EXPECT_EQ(st->Releases[0].Chart, "stable/base");
  EXPECT_EQ(st->Releases[0].Namespace, "own");
}

TEST(CreateFromYamlTest, EnvironmentFailuresAreStateLoadErrors) {
  // The text decodes without trouble and declares no environments. Only "default" may be
  // undeclared, so asking for prod fails in the loading step.
  auto st = load("releases: []\n", true, "prod");
  ASSERT_FALSE(st);
  const auto* le = errors::errorAs<state::StateLoadError>(st.error());
  ASSERT_NE(le, nullptr);
  // No document index appears here, unlike in decoding errors, because the failure concerns the
  // environment and not one document.
  EXPECT_EQ(le->msg, "failed to read quaydeck.yaml");
  // The original kind stays reachable through `Cause`, so wrapping does not hide that the
  // environment was undefined.
  EXPECT_NE(errors::errorAs<state::UndefinedEnvError>(le->Cause), nullptr);

  auto c = optionsFor(true);
  // The options share this file system, so the failure set here reaches CreateFromYaml. The
  // relative file name needs the working directory to become absolute, and that lookup is what
  // breaks.
  std::static_pointer_cast<host::MemoryFileSystem>(c.files)->failOn("getwd", "",
                                                                    errors::Error("getwd: gone"));
  auto noAbs = state::CreateFromYaml(c, "", "quaydeck.yaml", "default");
  ASSERT_FALSE(noAbs);
  EXPECT_EQ(noAbs.error().message(), "failed to read quaydeck.yaml: getwd: gone");
}

}  // namespace
