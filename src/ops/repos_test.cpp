#include "ops/repos.h"

#include <gtest/gtest.h>

#include "load/recording_helm.h"

namespace state {
namespace {

using testing::Call;
using testing::RecordingHelm;

HelmState withRepos(std::vector<RepositorySpec> repos) {
  HelmState st;
  st.Repositories = std::move(repos);
  return st;
}

TEST(SyncRepos, AddsInFileOrderThenUpdatesOnce) {
  HelmState st = withRepos({{"stable", "https://s.example", "", "", "", ""},
                            {"priv", "https://p.example", "c.pem", "k.pem", "bob", "s3cret"}});
  RecordingHelm helm;
  EXPECT_TRUE(SyncRepos(st, helm).empty());
  EXPECT_EQ(helm.calls(),
            (std::vector<Call>{{"repo", "add", "stable", "https://s.example"},
                               {"repo", "add", "priv", "https://p.example", "--cert-file", "c.pem",
                                "--key-file", "k.pem", "--username", "bob", "--password", "s3cret"},
                               {"repo", "update"}}));
}

TEST(SyncRepos, FailedAddSkipsUpdateButNotOtherRepos) {
  HelmState st =
      withRepos({{"a", "https://a", "", "", "", ""}, {"b", "https://b", "", "", "", ""}});
  RecordingHelm helm;
  helm.failing["add"] = {"a"};
  auto errs = SyncRepos(st, helm);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(), "a failed");
  ASSERT_EQ(helm.calls().size(), 2u);
  EXPECT_EQ(helm.calls()[1][2], "b");
}

TEST(SyncRepos, UpdateFailureIsTheOnlyError) {
  HelmState st = withRepos({{"a", "https://a", "", "", "", ""}});
  RecordingHelm helm;
  helm.failing["update"] = {""};
  auto errs = SyncRepos(st, helm);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(), " failed");
}

TEST(SyncRepos, NoRepositoriesRunsNothing) {
  HelmState st;
  RecordingHelm helm;
  EXPECT_TRUE(SyncRepos(st, helm).empty());
  EXPECT_TRUE(helm.calls().empty());
}

HelmState withCharts(std::vector<std::string> charts) {
  HelmState st;
  st.basePath = "/srv/states/web";
  for (auto& c : charts) {
    ReleaseSpec r;
    r.Name = c;
    r.Chart = std::move(c);
    st.Releases.push_back(std::move(r));
  }
  return st;
}

TEST(Deps, LocalChartsOnlyResolvedAgainstBasePathFailuresCollected) {
  HelmState st = withCharts({"./charts/a", "stable/mysql", "../shared/b", "/abs/c", "./charts/a"});
  RecordingHelm helm;
  helm.failing["build"] = {"/srv/states/shared/b"};
  auto errs = BuildDeps(st, helm);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(), "/srv/states/shared/b failed");
  EXPECT_EQ(helm.calls(), (std::vector<Call>{{"dependency", "build", "/srv/states/web/charts/a"},
                                             {"dependency", "build", "/srv/states/shared/b"},
                                             {"dependency", "build", "/srv/states/web/charts/a"}}));

  RecordingHelm updater;
  EXPECT_TRUE(UpdateDeps(st, updater).empty());
  ASSERT_EQ(updater.calls().size(), 3u);
  EXPECT_EQ(updater.calls()[1], (Call{"dependency", "update", "/srv/states/shared/b"}));
}

}  // namespace
}  // namespace state
