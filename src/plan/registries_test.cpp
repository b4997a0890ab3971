/*
 * Checks how a release's chart reference is resolved against the state's registries, and that an
 * OCI chart without a version is refused. The two helpers build repository entries and a state
 * around them. One table then runs chartSource over the ways a chart can be written, and the
 * second test adds one unversioned release at a time to a state that is otherwise accepted.
 */
#include "plan/registries.h"

#include <gtest/gtest.h>

namespace state {
namespace {

RepositorySpec registry(std::string name, std::string url) {
  RepositorySpec r;
  r.Name = std::move(name), r.URL = std::move(url);
  return r;
}

HelmState withRepos(std::vector<RepositorySpec> repos) {
  HelmState st;
  st.Repositories = std::move(repos);
  return st;
}

TEST(ChartSource, RegistryReferencesSpelledOutWithTheirAccess) {
  RepositorySpec reg = registry("reg", "oci://r.example:5000/charts/");
  reg.PlainHTTP = true;
  // This registry lies inside the first one and has a different option, so the access flags in a
  // result tell which of the two was chosen. For charts/teamster/app the match with charts/team
  // ends before an s, not at a path boundary, so the outer registry is taken.
  RepositorySpec team = registry("team", "oci://r.example:5000/charts/team");
  team.InsecureSkipTLSverify = true;
  HelmState st = withRepos(
      {reg, team, registry("stable", "https://s.example"), registry("bare", "r2.example")});
  st.Repositories.back().OCI = true;
  // A base path is set although ./charts/app is expected back unchanged: chartSource does not make
  // local charts absolute.
  st.basePath = "/srv";
  const struct {
    std::string chart, version;
    int helm;
    ChartSource want;
  } cases[] = {
      {"reg/app", "1.2.3", 3, {"oci://r.example:5000/charts/app", "1.2.3", {"--plain-http"}, true}},
      {"bare/app", "1.0", 4, {"oci://r2.example/app", "1.0", {}, true}},
      {"oci://r.example:5000/charts/app",
       "1.2.3",
       4,
       {"oci://r.example:5000/charts/app", "1.2.3", {"--plain-http"}, true}},
      // The longest registry that holds the reference, at a path boundary.
      {"oci://r.example:5000/charts/team/app",
       "1",
       3,
       {"oci://r.example:5000/charts/team/app", "1", {"--insecure-skip-tls-verify"}, true}},
      {"oci://r.example:5000/charts/teamster/app",
       "1",
       3,
       {"oci://r.example:5000/charts/teamster/app", "1", {"--plain-http"}, true}},
      {"oci://elsewhere.example/app", "1", 3, {"oci://elsewhere.example/app", "1", {}, true}},
      // A digest goes into the reference: Helm 4 checks tag and digest,
      // Helm 3 would take the tag alone, so it gets the digest only.
      {"reg/app",
       "1.2.3@sha256:abc",
       4,
       {"oci://r.example:5000/charts/app:1.2.3@sha256:abc", "", {"--plain-http"}, true}},
      {"reg/app",
       "1.2.3@sha256:abc",
       3,
       {"oci://r.example:5000/charts/app@sha256:abc", "", {"--plain-http"}, true}},
      {"reg/app",
       "@sha256:abc",
       4,
       {"oci://r.example:5000/charts/app@sha256:abc", "", {"--plain-http"}, true}},
      // Anything else is left as it is, an @ in its version too.
      {"stable/app", "1.0@x", 4, {"stable/app", "1.0@x", {}, false}},
      {"./charts/app", "", 4, {"./charts/app", "", {}, false}},
      {"app", "", 4, {"app", "", {}, false}},
  };
  for (const auto& c : cases) {
    ReleaseSpec r;
    r.Name = "web";
    r.Chart = c.chart;
    r.Version = c.version;
    const ChartSource got = chartSource(st, r, c.helm);
    EXPECT_EQ(got.chart, c.want.chart) << c.chart << " " << c.version;
    EXPECT_EQ(got.version, c.want.version) << c.chart << " " << c.version;
    EXPECT_EQ(got.access, c.want.access) << c.chart;
    EXPECT_EQ(got.oci, c.want.oci) << c.chart;
  }
}

TEST(CheckOciVersions, AnOciChartNeedsAVersion) {
  HelmState st = withRepos({registry("reg", "oci://r.example/charts")});
  // The local chart has no version either, and passes because it is not an OCI chart.
  ReleaseSpec pinned, local;
  pinned.Name = "pinned", pinned.Chart = "reg/app", pinned.Version = "1.0";
  local.Name = "local", local.Chart = "./app";
  st.Releases = {pinned, local};
  EXPECT_TRUE(CheckOciVersions(st));
  for (const char* chart : {"reg/app", "oci://anywhere.example/app"}) {
    ReleaseSpec loose;
    loose.Name = "loose", loose.Chart = chart;
    st.Releases.push_back(loose);
    auto s = CheckOciVersions(st);
    ASSERT_FALSE(s) << chart;
    EXPECT_EQ(s.error().message(), "release \"loose\": an OCI chart needs a version");
    // The check stops at the first release it refuses, so a leftover would hide whether the next
    // chart is refused in its own right.
    st.Releases.pop_back();
  }
}

}  // namespace
}  // namespace state
