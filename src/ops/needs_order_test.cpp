// Releases run in the order of their needs: a failure skips what needs it,
// deletion goes the other way.
#include <gtest/gtest.h>

#include "ops/release_ops.h"
#include "ops/scripted_helm.h"
#include "ops/state_run.h"
#include "ops/sync.h"
#include "selection/needs.h"

namespace state {
namespace {

using testing::Call;
using testing::Ending;
using testing::release;
using testing::ScriptedHelm;
using testing::stateOf;

ReleaseSpec needing(std::string name, std::vector<std::string> needs, std::string ns = "") {
  ReleaseSpec r = release(std::move(name));
  r.Needs = std::move(needs);
  r.Namespace = std::move(ns);
  return r;
}

TEST(SyncReleases, SkipsWhatNeedsAFailedRelease) {
  // gone (not to be installed) cannot be checked: app and web, which need
  // it, are skipped after its error; cache still runs.
  HelmState st = stateOf({needing("web", {"app"}), needing("app", {"gone"}), release("gone", false),
                          release("cache")});
  ScriptedHelm helm;
  helm.status["gone"] = {Ending::Exit, 3};
  auto errs = SyncReleases(st, helm, {}, 1);
  ASSERT_EQ(errs.size(), 3u);
  EXPECT_TRUE(errors::errorAs<ReleaseError>(errs[0]));
  EXPECT_EQ(errs[1].message(), "release \"web\" skipped: it needs \"gone\", which failed");
  EXPECT_EQ(errs[2].message(), "release \"app\" skipped: it needs \"gone\", which failed");
  const auto* skip = errors::errorAs<SkippedRelease>(errs[2]);
  ASSERT_TRUE(skip);
  EXPECT_EQ(skip->failed, "gone");
  EXPECT_EQ(
      helm.calls(),
      (std::vector<Call>{{"status", "gone"},
                         {"upgrade", "--install", "--reset-values", "cache", "stable/cache"}}));
}

TEST(DeleteReleases, DeletesWhatIsNeededLast) {
  HelmState st = stateOf({release("db"), needing("app", {"db"}), needing("web", {"app"})});
  ScriptedHelm helm;
  EXPECT_TRUE(DeleteReleases(st, helm, false).empty());
  EXPECT_EQ(helm.calls(),
            (std::vector<Call>{{"delete", "web"}, {"delete", "app"}, {"delete", "db"}}));
}

}  // namespace
}  // namespace state
