/*
 * Checks the status, delete and test operations with recording executors in place of Helm. Each
 * test runs operations on a small state and compares the recorded arguments, the returned errors
 * or the log text. Lambdas of one common signature let a single loop cover operations that take
 * different parameters.
 */
#include "ops/release_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "load/recording_helm.h"
#include "ops/scripted_helm.h"

namespace state {
namespace {

using testing::Call;
using testing::CapturedLog;
using testing::RecordingHelm;
using testing::release;
using testing::stateOf;

TEST(StatusDeleteTest, OneHelmRunPerReleaseWithOnlyItsOwnFlags) {
  using Op = std::function<errors::Errors(const HelmState&, helmexec::Helm&)>;
  struct Case {
    std::string name;
    Op op;
    Call wantForA;
  };
  const std::vector<Case> cases = {
      {"status", [](auto& st, auto& h) { return ReleaseStatuses(st, h, 0); }, {"status", "a"}},
      {"delete", [](auto& st, auto& h) { return DeleteReleases(st, h, false); }, {"delete", "a"}},
      {"delete --purge",
       [](auto& st, auto& h) { return DeleteReleases(st, h, true); },
       {"delete", "a", "--purge"}},
      {"test",
       [](auto& st, auto& h) { return TestReleases(st, h, false, 300, 0); },
       {"test", "a", "--timeout", "300"}},
      {"test --cleanup",
       [](auto& st, auto& h) { return TestReleases(st, h, true, 42, 1); },
       {"test", "a", "--cleanup", "--timeout", "42"}},
  };
  for (const auto& c : cases) {
    // Settings of the state and of the releases never reach these runs, and
    // releases marked as not installed are included.
    ReleaseSpec a = release("a"), b = release("b", false);
    a.Version = "1.0.0";
    a.Namespace = "ns";
    a.Wait = true;
    HelmState st = stateOf({a, b});
    // Differs from the 300 and 42 passed to the test operation, so a mix-up of the two timeouts
    // would show in the arguments.
    st.HelmDefaults.Timeout = 600;
    RecordingHelm helm;
    EXPECT_TRUE(c.op(st, helm).empty()) << c.name;
    // The call for b differs only in the name at index 1: {"test", "a", "--timeout", "300"}
    // becomes {"test", "b", "--timeout", "300"}. A flag drawn from the version, namespace or wait
    // of a would break the match.
    Call wantForB = c.wantForA;
    wantForB[1] = "b";
    auto calls = helm.calls();
    // The releases may run in parallel, so their calls have no fixed order; sorting puts a before
    // b.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<Call>{c.wantForA, wantForB})) << c.name;
  }
}

TEST(StatusDeleteTest, AFailingReleaseIsReportedByNameAndTheOthersStillRun) {
  HelmState st = stateOf({release("a"), release("b", false), release("c")});
  testing::ScriptedHelm helm;
  helm.status["b"] = {testing::Ending::Exit, 1};
  auto errs = ReleaseStatuses(st, helm, 2);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(), "release \"b\" failed: exit status 1");
  // Three calls for two workers: the failure of b neither ends the pool nor keeps a queued release
  // from its turn.
  EXPECT_EQ(helm.calls().size(), 3u);
}

TEST(StatusDeleteTest, WorkerCounts) {
  struct Case {
    std::string name;
    std::function<errors::Errors(const HelmState&, helmexec::Helm&)> op;
    // Worker number and worker total in one text: a limit of 2 over three releases ends at "worker
    // 2/2 started", while delete, which takes no limit, gets one worker per release and reaches
    // 3/3.
    std::string wantLastWorker;
  };
  const std::vector<Case> cases = {
      {"status limited", [](auto& st, auto& h) { return ReleaseStatuses(st, h, 2); },
       "worker 2/2 started"},
      {"test limited", [](auto& st, auto& h) { return TestReleases(st, h, false, 300, 1); },
       "worker 1/1 started"},
      {"delete ignores limits", [](auto& st, auto& h) { return DeleteReleases(st, h, false); },
       "worker 3/3 started"},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    HelmState st = stateOf({release("a"), release("b"), release("c")});
    st.logger = log.logger;
    RecordingHelm helm;
    EXPECT_TRUE(c.op(st, helm).empty());
    // Searches the whole log, because workers may start and finish in any order.
    EXPECT_NE(log.text().find(c.wantLastWorker), std::string::npos) << c.name << "\n" << log.text();
  }
}

TEST(StatusDeleteTest, NoReleasesRunNothing) {
  HelmState st = stateOf({});
  // One recorder serves all three operations, so the single check at the end covers each of them.
  RecordingHelm helm;
  EXPECT_TRUE(ReleaseStatuses(st, helm, 0).empty());
  EXPECT_TRUE(DeleteReleases(st, helm, true).empty());
  EXPECT_TRUE(TestReleases(st, helm, true, 300, 0).empty());
  EXPECT_TRUE(helm.calls().empty());
}

}  // namespace
}  // namespace state
