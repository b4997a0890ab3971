/*
 * Checks which Helm commands a sync runs, and which errors it returns, against a scripted Helm
 * that records its calls. Each test builds a state, scripts the endings of some commands, runs
 * SyncReleases or DetectReleasesToBeDeleted, and compares the calls and errors. Where several
 * workers run, calls are sorted or only counted; where the order is part of the rule, they are
 * compared as recorded.
 */
#include "ops/sync.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ops/scripted_helm.h"
#include "ops/state_run.h"

namespace state {
namespace {

using testing::Call;
using testing::Ending;
using testing::release;
using testing::ScriptedHelm;
using testing::stateOf;

// Workers finish in no fixed order, so both the recorded and the expected calls are sorted before
// they are compared.
std::vector<Call> sorted(std::vector<Call> calls) {
  std::sort(calls.begin(), calls.end());
  return calls;
}

TEST(SyncReleases, UpgradesWantedAndPurgesUnwantedThatExist) {
  HelmState st = stateOf(
      {release("web"), release("gone", false), release("absent", false), release("local", true)});
  // A relative chart path; the expected upgrade below has it as an absolute path under /srv/app,
  // while `stable/web` stays as written.
  st.Releases[3].Chart = "./charts/local";
  ScriptedHelm helm;
  // Only this status is scripted. The query for `gone` succeeds without a script, so `gone` is
  // deleted and `absent` is not.
  helm.status["absent"] = {Ending::Exit, 1};
  EXPECT_TRUE(SyncReleases(st, helm, {}, 0).empty());
  EXPECT_EQ(sorted(helm.calls()),
            sorted({{"upgrade", "--install", "--reset-values", "web", "stable/web"},
                    {"status", "gone"},
                    {"delete", "gone", "--purge"},
                    {"status", "absent"},
                    {"upgrade", "--install", "--reset-values", "local", "/srv/app/charts/local"}}));
}

TEST(SyncReleases, StatusOfUnwantedReleaseDecidesItsDeletion) {
  // Exit status 1 means not installed; any other failure is this release's error.
  struct Case {
    Ending ending;
    const char* error;  // nullptr: no error
  };
  const std::vector<Case> cases = {
      {{Ending::Exit, 1}, nullptr},
      {{Ending::Exit, 3}, "exit status 3"},
      {{Ending::Signal, 9}, "signal: killed"},
      {{Ending::NoStart}, "exec: \"helm\": executable file not found in $PATH"},
  };
  for (const auto& c : cases) {
    HelmState st = stateOf({release("gone", false)});
    ScriptedHelm helm;
    helm.status["gone"] = c.ending;
    auto errs = SyncReleases(st, helm, {}, 1);
    // Holds in every case: a delete needs a status query that succeeded, and none of these does.
    EXPECT_EQ(helm.calls(), (std::vector<Call>{{"status", "gone"}}));
    // Only exit status 1 ends without an error. Exit 3, a signal and a program that cannot start
    // leave open whether the release exists.
    if (!c.error) {
      EXPECT_TRUE(errs.empty());
      continue;
    }
    ASSERT_EQ(errs.size(), 1u) << c.error;
    EXPECT_EQ(errs[0].message(), c.error);
    const auto* re = errors::errorAs<ReleaseError>(errs[0]);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(re->release.Name, "gone");
  }
}

TEST(SyncReleases, OneFailingUpgradeDoesNotStopTheOthers) {
  HelmState st = stateOf({release("a"), release("b"), release("c"), release("d", false)});
  ScriptedHelm helm;
  // Failures are scripted by command and release name, so the upgrade of `b` and the delete of `d`
  // fail while `a` and `c` go through.
  helm.failing["upgrade"] = {"b"};
  helm.failing["delete"] = {"d"};
  auto errs = SyncReleases(st, helm, {}, 2);
  ASSERT_EQ(errs.size(), 2u);
  std::vector<std::string> failed;
  for (const auto& e : errs) {
    const auto* re = errors::errorAs<ReleaseError>(e);
    ASSERT_NE(re, nullptr) << e.message();
    // The release in the error's kind must be the one its message speaks of, which would catch an
    // error bound to the wrong release.
    EXPECT_EQ(e.message(), re->release.Name + " failed");
    failed.push_back(re->release.Name);
  }
  // Errors come in completion order, and with two workers either may be first.
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed, (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(helm.calls().size(), 5u);  // a, b, c upgraded; d queried and deleted
}

TEST(SyncReleases, StateNamespaceOverridesEveryRelease) {
  HelmState st = stateOf({release("a"), release("b", false)});
  // A namespace of its own does not protect a release: the state's namespace replaces it, just as
  // it fills the empty one of `b`.
  st.Releases[0].Namespace = "own";
  st.Namespace = "forced";
  ScriptedHelm helm;
  EXPECT_TRUE(SyncReleases(st, helm, {}, 0).empty());
  // Looks at the state itself, because the override is written into its entries and not into a
  // copy.
  EXPECT_EQ(st.Releases[0].Namespace, "forced");
  EXPECT_EQ(st.Releases[1].Namespace, "forced");
  auto calls = sorted(helm.calls());
  // "upgrade" sorts after "delete" and "status", and `b` is unwanted, so the last call is the one
  // upgrade, that of `a`.
  EXPECT_EQ(calls.back(), (Call{"upgrade", "--install", "--reset-values", "a", "stable/a",
                                "--namespace", "forced"}));
}

TEST(SyncReleases, AdditionalValuesAreAbsoluteAndChecked) {
  auto files = std::make_shared<host::MemoryFileSystem>();
  const std::string present = "/work/extra.yaml";
  files->addFile(present, "a: 1\n");
  // Never added to the file system, so looking it up fails.
  const std::string missing = "/work/missing.yaml";

  HelmState st = stateOf({release("a")}, files);
  ScriptedHelm helm;
  EXPECT_TRUE(SyncReleases(st, helm, {present}, 0).empty());
  EXPECT_EQ(helm.calls(), (std::vector<Call>{{"upgrade", "--install", "--reset-values", "a",
                                              "stable/a", "--values", present}}));

  // A missing file fails the preparation of every release, unwanted ones too,
  // and nothing at all runs.
  HelmState two = stateOf({release("a"), release("b", false)}, files);
  ScriptedHelm untouched;
  auto errs = SyncReleases(two, untouched, {present, missing}, 0);
  // One error per release: `present` passes and `missing` stops each plan, for `b` as well,
  // although it would never be upgraded.
  ASSERT_EQ(errs.size(), 2u);
  for (const auto& e : errs) {
    EXPECT_NE(errors::errorAs<ReleaseError>(e), nullptr);
    EXPECT_EQ(e.message(), "stat " + missing + ": no such file or directory");
  }
  EXPECT_TRUE(untouched.calls().empty());
}

TEST(SyncReleases, FlagFailureStopsEveryRelease) {
  HelmState st = stateOf({release("a"), release("b")});
  // The secrets file does not exist, so planning `b` fails before any upgrade starts.
  st.Releases[1].Secrets = {"/nonexistent/secrets.yaml"};
  ScriptedHelm helm;
  auto errs = SyncReleases(st, helm, {}, 0);
  ASSERT_EQ(errs.size(), 1u);
  const auto* re = errors::errorAs<ReleaseError>(errs[0]);
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(re->release.Name, "b");
  // The plan for `a` was fine, yet it is not upgraded: one failed preparation holds back the whole
  // state.
  EXPECT_TRUE(helm.calls().empty());
}

TEST(DetectReleasesToBeDeleted, StatusRules) {
  struct Case {
    const char* name;
    Ending ending;
    bool detected;
    const char* error;  // nullptr: no error
  };
  const std::vector<Case> cases = {
      {"exists", {Ending::Exit, 0}, true, nullptr},
      {"absent", {Ending::Exit, 1}, false, nullptr},
      {"other status", {Ending::Exit, 2}, false, "exit status 2"},
      {"signal", {Ending::Signal, 9}, false, "signal: killed"},
      {"no start", {Ending::NoStart}, false, "exec: \"helm\": executable file not found in $PATH"},
  };
  for (const auto& c : cases) {
    // `wanted` must never be queried, and `later` shows whether the walk goes on after `x`.
    HelmState st = stateOf({release("wanted"), release("x", false), release("later", false)});
    ScriptedHelm helm;
    helm.status["x"] = c.ending;
    // Absent, so that `x` alone decides how many releases are detected.
    helm.status["later"] = {Ending::Exit, 1};
    auto got = DetectReleasesToBeDeleted(st, helm);
    if (c.error) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message(), c.error) << c.name;
      // the first unexpected failure ends the walk
      EXPECT_EQ(helm.calls(), (std::vector<Call>{{"status", "x"}})) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    ASSERT_EQ(got->size(), c.detected ? 1u : 0u) << c.name;
    if (c.detected) {
      EXPECT_EQ((*got)[0].Name, "x");
    }
    // Compared unsorted: the releases are asked about one at a time, in the state's order.
    EXPECT_EQ(helm.calls(), (std::vector<Call>{{"status", "x"}, {"status", "later"}})) << c.name;
  }
}

TEST(DetectReleasesToBeDeleted, NoUnwantedReleaseRunsNothing) {
  // One release with the helper's default and one marked true: neither leads to a status query.
  HelmState st = stateOf({release("a"), release("b", true)});
  ScriptedHelm helm;
  auto got = DetectReleasesToBeDeleted(st, helm);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  EXPECT_TRUE(helm.calls().empty());
}

}  // namespace
}  // namespace state
