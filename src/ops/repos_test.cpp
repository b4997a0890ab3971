/*
 * Checks repository set-up, registry login and chart dependency runs through RecordingHelm, which
 * keeps each argument list and fails the calls listed in `failing`. Small builders make the states
 * from repositories or chart names. Most tests compare complete call lists, which pins the order
 * of the runs as well as the runs that must not happen.
 */
#include "ops/repos.h"

#include <gtest/gtest.h>

#include "load/recording_helm.h"

namespace state {
namespace {

using testing::Call;
using testing::RecordingHelm;

// All six parameters are strings, so a swapped pair still compiles: the order is name, URL,
// certificate, key, user, password.
RepositorySpec repo(std::string name, std::string url, std::string cert = "", std::string key = "",
                    std::string user = "", std::string pass = "") {
  RepositorySpec r;
  r.Name = std::move(name), r.URL = std::move(url), r.CertFile = std::move(cert);
  r.KeyFile = std::move(key), r.Username = std::move(user), r.Password = std::move(pass);
  return r;
}

HelmState withRepos(std::vector<RepositorySpec> repos) {
  HelmState st;
  st.Repositories = std::move(repos);
  return st;
}

TEST(SyncRepos, AddsInFileOrderThenUpdatesOnce) {
  HelmState st = withRepos({repo("stable", "https://s.example"),
                            repo("priv", "https://p.example", "c.pem", "k.pem", "bob", "s3cret")});
  RecordingHelm helm;
  EXPECT_TRUE(SyncRepos(st, helm).empty());
  EXPECT_EQ(helm.calls(),
            (std::vector<Call>{{"repo", "add", "stable", "https://s.example"},
                               {"repo", "add", "priv", "https://p.example", "--cert-file", "c.pem",
                                "--key-file", "k.pem", "--username", "bob", "--password", "s3cret"},
                               {"repo", "update"}}));
}

TEST(SyncRepos, FailedAddSkipsUpdateButNotOtherRepos) {
  HelmState st = withRepos({repo("a", "https://a"), repo("b", "https://b")});
  RecordingHelm helm;
  helm.failing["add"] = {"a"};
  auto errs = SyncRepos(st, helm);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(), "a failed");
  // Both calls are adds: SyncRepos goes on to b after a failed, then returns before the update
  // because its error list is not empty.
  ASSERT_EQ(helm.calls().size(), 2u);
  EXPECT_EQ(helm.calls()[1][2], "b");
}

TEST(SyncRepos, UpdateFailureIsTheOnlyError) {
  HelmState st = withRepos({repo("a", "https://a")});
  RecordingHelm helm;
  helm.failing["update"] = {""};
  auto errs = SyncRepos(st, helm);
  // SyncRepos reaches the update only with an empty error list, so add errors and an update error
  // cannot appear together.
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(), " failed");
}

TEST(SyncRepos, NoRepositoriesRunsNothing) {
  HelmState st;
  RecordingHelm helm;
  EXPECT_TRUE(SyncRepos(st, helm).empty());
  EXPECT_TRUE(helm.calls().empty());
}

RepositorySpec registry(std::string name, std::string url, std::string user = "",
                        std::string pass = "") {
  return repo(std::move(name), std::move(url), "", "", std::move(user), std::move(pass));
}

TEST(SyncRepos, RegistriesAreNeverAddedNorUpdated) {
  RepositorySpec byFlag = registry("flagged", "r.example/charts");
  byFlag.OCI = true;
  HelmState st = withRepos({registry("reg", "oci://r.example/charts"), byFlag});
  RecordingHelm helm;
  helm.version = 3;
  EXPECT_TRUE(SyncRepos(st, helm).empty());
  EXPECT_TRUE(helm.calls().empty());

  // The same recorder is still empty here, so the calls below come from this second run alone. One
  // real repository is enough to bring the update back, and the two registries beside it are still
  // passed over.
  st.Repositories.push_back(repo("stable", "https://s.example"));
  EXPECT_TRUE(SyncRepos(st, helm).empty());
  EXPECT_EQ(helm.calls(), (std::vector<Call>{{"repo", "add", "stable", "https://s.example"},
                                             {"repo", "update"}}));
}

TEST(LoginRegistries, OncePerHostPasswordOnStandardInputOnly) {
  RepositorySpec plain = registry("a", "oci://r.example:5000/team-a", "me", "pw-a");
  plain.PlainHTTP = true;
  // The first two entries share the host r.example:5000 but not the password, so the earlier one
  // in file order decides the login. The others must cause none: one has no credentials, one has a
  // user without a password, and the last is a chart repository.
  HelmState st = withRepos({plain, registry("b", "oci://r.example:5000/team-b", "me", "pw-b"),
                            registry("open", "oci://public.example/charts"),
                            registry("half", "oci://half.example", "me", ""),
                            repo("stable", "https://s.example", "", "", "me", "pw-s")});
  for (int version : {3, 4}) {
    RecordingHelm helm;
    helm.version = version;
    // Declared inside the loop: a host remembered from the version 3 round would suppress the
    // login of the version 4 round.
    std::set<std::string> loggedIn;
    EXPECT_TRUE(LoginRegistries(st, helm, &loggedIn).empty());
    // The host keeps its port but loses the scheme and path. Plain HTTP is asked for by a flag
    // that depends on the Helm version.
    const Call want{"registry",
                    "login",
                    "r.example:5000",
                    "--username",
                    "me",
                    "--password-stdin",
                    version == 3 ? "--insecure" : "--plain-http"};
    EXPECT_EQ(helm.calls(), std::vector<Call>{want}) << version;
    // The password is the input of the run and not one of its arguments; "pw-b" here would mean
    // that the second entry had been used.
    EXPECT_EQ(helm.invocations().at(0).input, std::optional<std::string>("pw-a"));
    EXPECT_EQ(loggedIn, std::set<std::string>{"r.example:5000"});
    // A later state file of the same run: the host is not logged in to again.
    EXPECT_TRUE(LoginRegistries(st, helm, &loggedIn).empty());
    // Still the one call from before, as the host was already in `loggedIn`.
    EXPECT_EQ(helm.calls().size(), 1u);
  }
}

TEST(LoginRegistries, FailedLoginIsTriedAgainAndHelm2RefusesRegistries) {
  HelmState st = withRepos({registry("reg", "oci://r.example", "me", "pw")});
  RecordingHelm helm;
  helm.version = 3;
  helm.failing["login"] = {""};
  std::set<std::string> loggedIn;
  EXPECT_EQ(LoginRegistries(st, helm, &loggedIn).size(), 1u);
  // A host enters the set only after a successful login, so a later call with the same set tries
  // it again.
  EXPECT_TRUE(loggedIn.empty()) << "only a login that worked counts";

  RecordingHelm helm2;
  // Without a set from the caller, LoginRegistries remembers hosts for this call only. The version
  // check comes before the credentials are looked at, so the refusal does not depend on them and
  // no login is attempted.
  auto errs = LoginRegistries(st, helm2);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(),
            "repository \"reg\": oci://r.example is an OCI registry, which Helm 2 cannot use; run "
            "with Helm 3 or later (--helm-version)");
  EXPECT_TRUE(helm2.calls().empty());
}

HelmState withCharts(std::vector<std::string> charts) {
  HelmState st;
  st.basePath = "/srv/states/web";
  for (auto& c : charts) {
    ReleaseSpec r;
    // The name must be copied before the next line moves the string out of `c`.
    r.Name = c;
    r.Chart = std::move(c);
    st.Releases.push_back(std::move(r));
  }
  return st;
}

TEST(Deps, LocalChartsOnlyResolvedAgainstBasePathFailuresCollected) {
  // Against /srv/states/web, "./charts/a" becomes /srv/states/web/charts/a and "../shared/b"
  // becomes /srv/states/shared/b. The entries "stable/mysql" and "/abs/c" are expected to cause no
  // run. The chart listed twice is built twice, since releases are walked without removing
  // duplicates.
  HelmState st = withCharts({"./charts/a", "stable/mysql", "../shared/b", "/abs/c", "./charts/a"});
  RecordingHelm helm;
  // The failing chart is the second of three runs, so the third call shows that the walk goes on
  // after an error.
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
  // The update takes the same walk as the build, so the shared chart is again the second call.
  EXPECT_EQ(updater.calls()[1], (Call{"dependency", "update", "/srv/states/shared/b"}));
}

}  // namespace
}  // namespace state
