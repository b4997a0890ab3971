#include "load/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/files/memory_file_system.h"
#include "load/create.h"
#include "load/environment_load.h"

namespace state {
namespace {

// Each test loads from a directory of a file system held in memory.
class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_->addDir(root_);
    ASSERT_TRUE(files_->chdir(root_));
    options_.files = files_;
    options_.env = "default";
  }
  void write(const std::string& rel, const std::string& content = "") {
    files_->addFile(root_ + "/" + rel, content);
  }

  std::shared_ptr<host::MemoryFileSystem> files_ = std::make_shared<host::MemoryFileSystem>();
  std::string root_ = "/work/states";
  LoadOptions options_;
};

TEST_F(StateFileTest, NestedPatternsExpandPerPatternAndReverse) {
  write("sub/b.yaml");
  write("sub/a.yaml");
  write("other.yaml");
  write("quaydeck.yaml",
        "quaydecks: [sub/*.yaml, /other.yaml, none/*.yaml]\n"
        "releases: [{name: a}, {name: b}, {name: c}]\n");
  for (bool reverse : {false, true}) {
    options_.reverse = reverse;
    auto st = loadStateFile(options_, "quaydeck.yaml");
    ASSERT_TRUE(st) << st.error().message();
    // an absolute pattern is placed below the state's directory too
    std::vector<std::string> nested = {root_ + "/sub/a.yaml", root_ + "/sub/b.yaml",
                                       root_ + "/other.yaml"};
    std::vector<std::string> releases = {"a", "b", "c"};
    if (reverse) {
      std::reverse(nested.begin(), nested.end());
      std::reverse(releases.begin(), releases.end());
    }
    EXPECT_EQ(st->Quaydecks, nested);
    std::vector<std::string> got;
    for (const auto& r : st->Releases) got.push_back(r.Name);
    EXPECT_EQ(got, releases);
  }
  const std::pair<const char*, const char*> bad[] = {
      {"quaydecks: [\"[\"]\n", "failed processing [: syntax error in pattern"},
      {"quaydecks: [\"git::https://x/y.yaml\"]\n",
       "failed processing git::https://x/y.yaml: remote state files are not supported"},
  };
  for (const auto& [yaml, want] : bad) {
    auto st = decodeStateFile(options_, yaml, "quaydeck.yaml", std::nullopt);
    ASSERT_FALSE(st) << yaml;
    EXPECT_EQ(st.error().message(), want);
  }
}

TEST_F(StateFileTest, OptionsOverrideOrClashWithTheFile) {
  struct Case {
    const char* state;
    std::string kubeContext, namespace_;
    const char* clash;  // nullptr: the options apply
  };
  const Case cases[] = {
      {"releases: []\n", "k", "ns", nullptr},
      {"helmDefaults: {kubeContext: c}\n", "k", "",
       "err: Cannot use option --kube-context and set attribute helmDefaults.kubeContext."},
      {"helmDefaults: {kubeContext: c}\n", "", "ns", nullptr},
      {"namespace: n\n", "", "ns",
       "err: Cannot use option --namespace and set attribute namespace."},
      {"namespace: n\n", "k", "", nullptr},
  };
  for (const auto& c : cases) {
    options_.kubeContext = c.kubeContext;
    options_.namespace_ = c.namespace_;
    auto st = decodeStateFile(options_, c.state, "quaydeck.yaml", std::nullopt);
    if (c.clash) {
      ASSERT_FALSE(st) << c.state;
      EXPECT_TRUE(errors::errorAs<OptionClash>(st.error())) << c.state;
      EXPECT_EQ(st.error().message(), c.clash);
      continue;
    }
    ASSERT_TRUE(st) << c.state << st.error().message();
    if (!c.kubeContext.empty()) {
      EXPECT_EQ(st->HelmDefaults.KubeContext, c.kubeContext);
    }
    if (!c.namespace_.empty()) {
      EXPECT_EQ(st->Namespace, c.namespace_);
    }
  }
  // A file naming clusters per release refuses --kube-context by that key,
  // before anything else; without the option its clusters are resolved.
  options_.clusterKey = [](const HelmState& st) {
    return st.Releases.empty() ? "" : "kubeconfig of release \"" + st.Releases[0].Name + "\"";
  };
  int resolved = 0;
  options_.resolveClusters = [&](HelmState&) { ++resolved; };
  const char* named = "helmDefaults: {kubeContext: c}\nreleases: [{name: web}]\n";
  options_.kubeContext = "k";
  auto refused = decodeStateFile(options_, named, "quaydeck.yaml", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().message(),
      "err: Cannot use option --kube-context and set attribute kubeconfig of release \"web\".");
  options_.kubeContext.clear();
  ASSERT_TRUE(decodeStateFile(options_, named, "quaydeck.yaml", std::nullopt));
  EXPECT_EQ(resolved, 1);
}

TEST_F(StateFileTest, TheFirstPassEnvironmentIsTheLoadedOne) {
  write("prod.yaml", "replicas: 3\n");
  write("quaydeck.yaml",
        "environments:\n  prod:\n    values: [prod.yaml]\n---\n"
        "releases: [{name: 'web-{{ .Environment.Values.replicas }}'}]\n");
  options_.env = "prod";
  auto st = loadStateFile(options_, "quaydeck.yaml");
  ASSERT_TRUE(st) << st.error().message();
  ASSERT_EQ(st->Releases.size(), 1u);
  EXPECT_EQ(st->Releases[0].Name, "web-3");
  // The values file is gone now: a second load of the environment would fail.
  ASSERT_TRUE(files_->remove(root_ + "/prod.yaml"));
  auto again = decodeStateFile(options_, "environments: {prod: {values: [prod.yaml]}}\n",
                               "quaydeck.yaml", st->Env);
  EXPECT_TRUE(again) << again.error().message();

  write("plain.yaml", "environments: {prod: {}}\n---\nreleases: [{name: web}]\n");
  options_.env = "staging";  // not defined by the file: skipped by the walk
  auto undefined = loadStateFile(options_, "plain.yaml");
  ASSERT_FALSE(undefined);
  const auto* le = errors::errorAs<StateLoadError>(undefined.error());
  ASSERT_TRUE(le);
  EXPECT_TRUE(errors::errorAs<UndefinedEnvError>(le->Cause));
}

TEST_F(StateFileTest, FailuresNameTheFile) {
  auto missing = loadStateFile(options_, "absent.yaml");
  EXPECT_FALSE(missing);
  write("broken.yaml", "releases: [{name: '{{ .Values.nope.x }}'}]\n");
  auto broken = loadStateFile(options_, "broken.yaml");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("error during broken.yaml parsing: "))
      << broken.error().message();

  write("tpl.yaml", "releases: [{name: web, chart: '{{`{{ .Release.Nope.x }}`}}'}]\n");
  auto st = loadStateFile(options_, "tpl.yaml");
  ASSERT_TRUE(st) << st.error().message();
  auto rendered = renderReleases(std::move(*st));
  ASSERT_FALSE(rendered);
  EXPECT_TRUE(rendered.error().message().starts_with(
      "failed executing release templates in \"tpl.yaml\": "))
      << rendered.error().message();
}

}  // namespace
}  // namespace state
