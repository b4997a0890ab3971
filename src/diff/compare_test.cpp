#include "diff/compare.h"

#include <gtest/gtest.h>

#include <string>

#include "diff/render.h"

namespace diff {
namespace {

constexpr const char* kConfig = R"(---
# Source: web/templates/config.yaml
apiVersion: v1
kind: ConfigMap
metadata:
  name: web
data:
  color: blue
)";

constexpr const char* kDeploy = R"(---
apiVersion: apps/v1
kind: Deployment
metadata:
  name: web
  namespace: apps
spec:
  replicas: 2
  ports:
  - 80
  - 443
)";

constexpr const char* kDeployNewPort = R"(---
apiVersion: apps/v1
kind: Deployment
metadata:
  name: web
  namespace: apps
spec:
  replicas: 2
  ports:
  - 80
  - 8443
)";

constexpr const char* kSecret = R"(apiVersion: v1
kind: Secret
metadata:
  name: creds
data:
  user: YWRtaW4=
  token: aHVudGVyMg==
)";

// token: hunter3 instead of hunter2
constexpr const char* kSecretNewToken = R"(apiVersion: v1
kind: Secret
metadata:
  name: creds
data:
  user: YWRtaW4=
  token: aHVudGVyMw==
)";

std::string cat(std::initializer_list<const char*> docs) {
  std::string s;
  for (const char* d : docs) s += std::string("---\n") + d;
  return s;
}

// "change key" per changed object, in the order reported.
std::string outline(const std::vector<ObjectChange>& changes) {
  std::string s;
  for (const auto& c : changes)
    s += std::string(changeName(c.change)) + " " + c.key.display() + ";";
  return s;
}

TEST(CompareManifests, WhichObjectsDiffer) {
  struct Case {
    const char* name;
    std::string deployed, upgrade, want;
  };
  const Case cases[] = {
      {"same objects reordered are equal", cat({kConfig, kDeploy}), cat({kDeploy, kConfig}), ""},
      {"key order inside an object does not count",
       "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web\ndata:\n  a: 1\n  b: 2\n",
       "kind: ConfigMap\napiVersion: v1\ndata:\n  b: 2\n  a: 1\nmetadata:\n  name: web\n", ""},
      {"a missing namespace is the release's", kConfig,
       "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web\n  namespace: rel\ndata:\n  color: "
       "blue\n",
       "changed ConfigMap rel/web;"},
      {"a namespace other than the release's is another object", kConfig,
       "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web\n  namespace: other\ndata:\n  "
       "color: blue\n",
       "added ConfigMap other/web;removed ConfigMap rel/web;"},
      {"a list item changed", cat({kConfig, kDeploy}), cat({kConfig, kDeployNewPort}),
       "changed Deployment.apps apps/web;"},
      {"nothing deployed: all added", "", cat({kDeploy, kConfig}),
       "added Deployment.apps apps/web;added ConfigMap rel/web;"},
      {"nothing to install: all removed", cat({kConfig, kDeploy}), "",
       "removed ConfigMap rel/web;removed Deployment.apps apps/web;"},
      {"new manifest order, then the removed", cat({kConfig, kSecret}), cat({kDeploy, kConfig}),
       "added Deployment.apps apps/web;removed Secret rel/creds;"},
      {"a new apiVersion of the same group is a change",
       "apiVersion: apps/v1beta1\nkind: Deployment\nmetadata:\n  name: web\n",
       "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n",
       "changed Deployment.apps rel/web;"},
  };
  for (const auto& c : cases) {
    auto got = compareManifests(c.deployed, c.upgrade, "rel", Options{});
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(outline(*got), c.want) << c.name;
  }
}

TEST(CompareManifests, DiffTextOfAChangedListItem) {
  Options opts;
  opts.context = 1;
  auto got = compareManifests(kDeploy, kDeployNewPort, "rel", opts);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].diff, "@@ -8,3 +8,3 @@\n   - 80\n-  - 443\n+  - 8443\n   replicas: 2\n");
}

TEST(CompareManifests, SecretsAreMasked) {
  auto holdsHunter = [](std::string_view t) { return t.find("hunter") != std::string_view::npos; };
  struct Case {
    const char* name;
    bool suppress;
    std::function<bool(std::string_view)> holds;
    std::string wantDiff;
  };
  const Case cases[] = {
      {"unsuppressed and no decrypted value: shown as is", false, nullptr,
       "@@ -1,6 +1,6 @@\n apiVersion: v1\n data:\n-  token: aHVudGVyMg==\n+  token: "
       "aHVudGVyMw==\n   user: YWRtaW4=\n kind: Secret\n metadata:\n"},
      {"suppressed: every value masked, the changed key marked", true, nullptr,
       "@@ -1,6 +1,6 @@\n apiVersion: v1\n data:\n-  token: '******** (before)'\n+  token: "
       "'******** (after)'\n   user: '********'\n kind: Secret\n metadata:\n"},
      {"unsuppressed but holding a decrypted value: that value masked", false, holdsHunter,
       "@@ -1,6 +1,6 @@\n apiVersion: v1\n data:\n-  token: '******** (before)'\n+  token: "
       "'******** (after)'\n   user: YWRtaW4=\n kind: Secret\n metadata:\n"},
  };
  for (const auto& c : cases) {
    Options opts;
    opts.context = 3;
    opts.suppressSecrets = c.suppress;
    opts.holdsSecret = c.holds;
    auto got = compareManifests(kSecret, kSecretNewToken, "rel", opts);
    ASSERT_TRUE(got) << c.name;
    ASSERT_EQ(got->size(), 1u) << c.name;
    EXPECT_EQ((*got)[0].diff, c.wantDiff) << c.name;
  }
}

TEST(CompareManifests, AddedSecretAndStringDataMasked) {
  Options opts;
  opts.suppressSecrets = true;
  auto got = compareManifests(
      "", "apiVersion: v1\nkind: Secret\nmetadata:\n  name: s\nstringData:\n  pw: hunter2\n", "rel",
      opts);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].diff.find("hunter2"), std::string::npos) << (*got)[0].diff;
  EXPECT_NE((*got)[0].diff.find("+  pw: '********'"), std::string::npos) << (*got)[0].diff;
}

TEST(CompareManifests, DecryptedValueInsideAConfigMapIsRedacted) {
  Options opts;
  opts.redact = [](std::string_view t) {
    std::string s(t);
    for (size_t at; (at = s.find("hunter2")) != std::string::npos;) s.replace(at, 7, "********");
    return s;
  };
  auto got = compareManifests(kConfig,
                              "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web\ndata:\n  "
                              "color: blue\n  password: hunter2\n",
                              "rel", opts);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].diff.find("hunter2"), std::string::npos);
  EXPECT_NE((*got)[0].diff.find("+  password: ********"), std::string::npos) << (*got)[0].diff;
  // The comparison itself sees the real values: a change of a redacted value still counts.
  auto same = compareManifests(
      "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web\ndata:\n  password: hunter2\n",
      "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web\ndata:\n  password: hunter3\n",
      "rel", opts);
  ASSERT_TRUE(same);
  EXPECT_EQ(outline(*same), "changed ConfigMap rel/web;");
}

TEST(CompareManifests, UnreadableManifestsAreErrors) {
  EXPECT_FALSE(compareManifests("a: [\n", "", "rel", Options{}));
  auto notMapping = compareManifests("", "- a\n- b\n", "rel", Options{});
  ASSERT_FALSE(notMapping);
  EXPECT_EQ(notMapping.error().message(),
            "reading the upgrade's manifest: manifest document 1 is not a mapping");
}

TEST(RenderDiff, TextAndJson) {
  ReleaseDiff r{"quaydeck.yaml", "web", "rel", "charts/web", {}};
  auto changes = compareManifests(kConfig, cat({kDeploy}), "rel", Options{});
  ASSERT_TRUE(changes);
  r.changes = *changes;
  std::string text = renderText(r, false);
  EXPECT_TRUE(
      text.starts_with("web: 2 objects differ (1 added, 0 changed, 1 removed)\n"
                       "Deployment.apps apps/web added\n@@ -0,0 +1,10 @@\n+apiVersion: "
                       "apps/v1\n"))
      << text;
  EXPECT_NE(text.find("ConfigMap rel/web removed\n@@ -1,6 +0,0 @@\n-apiVersion: v1\n"),
            std::string::npos)
      << text;
  std::string colored = renderText(r, true);
  EXPECT_NE(colored.find("\x1b[32m+apiVersion: apps/v1\x1b[0m\n"), std::string::npos);
  EXPECT_NE(colored.find("\x1b[31m-apiVersion: v1\x1b[0m\n"), std::string::npos);

  EXPECT_EQ(renderText(ReleaseDiff{"f", "db", "rel", "c", {}}, false), "db: no changes\n");

  ReleaseDiff one{"dir/quaydeck.yaml", "web", "rel", "charts/web", {}};
  one.changes.push_back(
      {{"", "ConfigMap", "rel", "web"}, Change::Changed, "@@ -1 +1 @@\n-a\n+\"b\"\n"});
  EXPECT_EQ(
      renderJson({one, ReleaseDiff{"dir/quaydeck.yaml", "db", "rel", "db", {}}}),
      R"({"releases":[{"stateFile":"dir/quaydeck.yaml","name":"web","namespace":"rel",)"
      R"("chart":"charts/web","changed":true,"changes":[{"group":"","kind":"ConfigMap",)"
      R"("namespace":"rel","name":"web","change":"changed","diff":"@@ -1 +1 @@\n-a\n+\"b\"\n"}]},)"
      R"({"stateFile":"dir/quaydeck.yaml","name":"db","namespace":"rel","chart":"db",)"
      R"("changed":false,"changes":[]}]})"
      "\n");
}

}  // namespace
}  // namespace diff
