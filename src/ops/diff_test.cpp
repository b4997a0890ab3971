/*
 * Checks how the endings of diff runs become errors and lists of changed releases, with a scripted
 * Helm that plays a chosen ending per release and records its calls. The first test folds
 * hand-made errors directly; the others go through DiffReleases from planning to result. Since
 * results arrive in completion order, tests expecting several calls or errors in full sort them
 * before comparing.
 */
#include "ops/diff.h"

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

TEST(ChangesFound, OnlyWhenEveryErrorIsAChange) {
  ReleaseSpec a = release("a"), b = release("b");
  // The same shape DiffReleases gives a changed release: the text "exit status 2" with code 2.
  auto change = [](const ReleaseSpec& r) {
    return NewDiffError(r, errors::Error("exit status 2"), 2);
  };
  struct Case {
    const char* name;
    errors::Errors errs;
    std::vector<std::string> want;  // messages after
    // Whether the result must be one ChangesFound. It is false for the empty list, which also
    // keeps `got.front()` from being read there.
    bool folded;
  };
  // One error that is not a change is enough to leave the list as it was, in its order, whether it
  // is a DiffError with another code or no DiffError at all.
  const std::vector<Case> cases = {
      {"none", {}, {}, false},
      {"one change", {change(a)}, {"1 release has changes"}, true},
      {"two changes", {change(a), change(b)}, {"2 releases have changes"}, true},
      {"a change and a failed diff",
       {change(a), NewDiffError(b, errors::Error("exit status 3"), 3)},
       {"exit status 2", "exit status 3"},
       false},
      {"a change and another error",
       {change(a), NewReleaseError(b, errors::Error("boom"))},
       {"exit status 2", "boom"},
       false},
  };
  for (const Case& c : cases) {
    errors::Errors got = changesFound(c.errs);
    std::vector<std::string> messages;
    for (const auto& e : got) messages.push_back(e.message());
    EXPECT_EQ(messages, c.want) << c.name;
    if (c.folded) {
      // The folded error must still be found as a DiffError, so that code looking only for that
      // type reads the same exit code from it.
      const auto* d = errors::errorAs<DiffError>(got.front());
      ASSERT_NE(d, nullptr) << c.name;
      EXPECT_EQ(d->Code, 2) << c.name;  // the exit code stays 2
      EXPECT_NE(errors::errorAs<ChangesFound>(got.front()), nullptr) << c.name;
    }
  }
}

TEST(DiffReleases, CodeOfEachEnding) {
  struct Case {
    const char* name;
    Ending ending;
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"changes", {Ending::Exit, 2}, 2, "exit status 2"},
      {"failed diff", {Ending::Exit, 1}, 1, "exit status 1"},
      {"signal", {Ending::Signal, 15}, -1, "signal: terminated"},
      {"no start", {Ending::NoStart}, 0, "exec: \"helm\": executable file not found in $PATH"},
  };
  for (const auto& c : cases) {
    // "same" has no scripted ending and so succeeds; the one expected error must come from "x".
    HelmState st = stateOf({release("same"), release("x")});
    ScriptedHelm helm;
    helm.diff["x"] = c.ending;
    auto [changed, errs] = DiffReleases(st, helm, {}, 0, true, false, false);
    ASSERT_EQ(errs.size(), 1u) << c.name;
    const auto* d = errors::errorAs<DiffError>(errs[0]);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->Code, c.code) << c.name;
    EXPECT_EQ(d->release.Name, "x") << c.name;
    // The text is held twice, as the error's own message and in the underlying error, and both
    // must agree.
    EXPECT_EQ(errs[0].message(), c.message) << c.name;
    EXPECT_EQ(d->err.message(), c.message) << c.name;
    // Only code 2 marks a release as changed; 1, -1 and 0 are failures and give an error alone.
    ASSERT_EQ(changed.size(), c.code == 2 ? 1u : 0u) << c.name;
    if (c.code == 2) {
      EXPECT_EQ(changed[0].Name, "x");
    }
  }
}

TEST(DiffReleases, NoChangesNoErrors) {
  HelmState st = stateOf({release("a"), release("b")});
  ScriptedHelm helm;
  auto [changed, errs] = DiffReleases(st, helm, {}, 1, false, false, false);
  EXPECT_TRUE(changed.empty());
  EXPECT_TRUE(errs.empty());
  // Empty results would also come from running nothing, so the count shows that both diffs ran.
  EXPECT_EQ(helm.calls().size(), 2u);
}

TEST(DiffReleases, UnwantedReleasesAreNotCompared) {
  HelmState st = stateOf({release("a", false), release("b", true), release("c")});
  ScriptedHelm helm;
  // If "a" were compared after all, this ending would put it in both lists and fail the test.
  helm.diff["a"] = {Ending::Exit, 2};
  auto [changed, errs] = DiffReleases(st, helm, {}, 0, true, false, false);
  EXPECT_TRUE(changed.empty());
  EXPECT_TRUE(errs.empty());
  auto calls = helm.calls();
  // The workers may finish in either order; sorting puts b's call before c's.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(
      calls,
      (std::vector<Call>{
          {"diff", "upgrade", "--allow-unreleased", "b", "stable/b", "--detailed-exitcode"},
          {"diff", "upgrade", "--allow-unreleased", "c", "stable/c", "--detailed-exitcode"}}));
}

TEST(DiffReleases, FlagOrderAndNamespaceOnCopiesOnly) {
  auto files = std::make_shared<host::MemoryFileSystem>();
  // The extra values file has to exist in the state's file system, or planning would fail and no
  // diff would run.
  files->addFile("/etc/hostname", "box\n");
  HelmState st = stateOf({release("a")}, files);
  st.Releases[0].Version = "1.2.3";
  // A relative chart path, which must reach Helm resolved, as /srv/charts/a.
  st.Releases[0].Chart = "../charts/a";
  st.Namespace = "forced";
  ScriptedHelm helm;
  helm.diff["a"] = {Ending::Exit, 2};
  auto [changed, errs] = DiffReleases(st, helm, {"/etc/hostname"}, 0, true, true, false);
  EXPECT_EQ(helm.calls(),
            (std::vector<Call>{{"diff", "upgrade", "--allow-unreleased", "a", "/srv/charts/a",
                                "--version", "1.2.3", "--namespace", "forced", "--values",
                                "/etc/hostname", "--detailed-exitcode", "--suppress-secrets"}}));
  ASSERT_EQ(changed.size(), 1u);
  // The changed release is the prepared copy, so it carries the forced namespace, while the
  // state's own release keeps its empty one.
  EXPECT_EQ(changed[0].Namespace, "forced");
  EXPECT_EQ(st.Releases[0].Namespace, "");
}

TEST(DiffReleases, PreparationFailuresStopEveryDiff) {
  HelmState st = stateOf({release("a"), release("b"), release("off", false)});
  // Gives "a" a second missing file besides the extra one, to show that planning reports both and
  // does not stop at the first.
  st.Releases[0].Secrets = {"/nonexistent/secrets.yaml"};
  ScriptedHelm helm;
  auto [changed, errs] = DiffReleases(st, helm, {"/nonexistent/extra.yaml"}, 0, true, false, false);
  EXPECT_TRUE(changed.empty());
  // Planning comes before the diffs for all releases, so one failure is enough to keep Helm from
  // being called.
  EXPECT_TRUE(helm.calls().empty());
  // a: its secrets and the extra file; b: the extra file; off is not compared
  ASSERT_EQ(errs.size(), 3u);
  std::vector<std::string> got;
  for (const auto& e : errs) {
    // Preparation failures are ReleaseErrors, not DiffErrors; the message stays bare and the
    // release is read from the error itself.
    const auto* re = errors::errorAs<ReleaseError>(e);
    ASSERT_NE(re, nullptr);
    got.push_back(re->release.Name + ": " + e.message());
  }
  // Neither the order of the releases nor that of one release's errors is part of what is tested.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{
                     "a: stat /nonexistent/extra.yaml: no such file or directory",
                     "a: stat /nonexistent/secrets.yaml: no such file or directory",
                     "b: stat /nonexistent/extra.yaml: no such file or directory"}));
}

}  // namespace
}  // namespace state
