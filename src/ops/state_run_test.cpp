/*
 * Checks the worker pool from its sizing rule up to full syncs against a recording Helm.
 * withReleases builds numbered releases and runItems drives scatterGather directly, while the
 * later tests go through scatterGatherReleases. Callbacks run on several threads, so what they
 * share is held under a mutex or in atomics and is checked after the pool has returned. Two tests
 * repeat at Debug and Info level, because neither the results nor the number of workers may depend
 * on logging.
 */
#include "ops/state_run.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>

#include "chan/channel.h"
#include "host/files/memory_file_system.h"
#include "load/recording_helm.h"
#include "ops/sync.h"
#include "plan/plan.h"
#include "plan/values.h"

namespace state {
namespace {

using testing::CapturedLog;
using testing::RecordingHelm;
using value::Value;

// Names run from r0 to r(n-1), which lets tests work out which releases fail or get logged. The
// logger is null by default, a case the pool code checks for before each log line.
HelmState withReleases(int n, helmexec::LoggerPtr logger = nullptr) {
  HelmState st;
  st.logger = std::move(logger);
  for (int i = 0; i < n; ++i) {
    ReleaseSpec r;
    r.Name = fmt::format("r{}", i);
    r.Chart = "stable/app";
    st.Releases.push_back(std::move(r));
  }
  return st;
}

TEST(WorkerCount, ConcurrencyCappedByReleases) {
  struct Case {
    int releases, concurrency, want;
  };
  // The pairs cover below 1, within, equal to and above the number of releases. {0, 3, 0} shows
  // that the cap also holds with no releases: 3 is above 0, so 0 is taken.
  const std::vector<Case> cases = {{5, 0, 5}, {5, 2, 2}, {5, 9, 5}, {5, -1, 5},
                                   {5, 5, 5}, {0, 0, 0}, {0, 3, 0}, {1, 1, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(workerCount(withReleases(c.releases), c.concurrency), c.want)
        << c.releases << " releases, concurrency " << c.concurrency;
}

// Feeds one item per release through scatterGather; returns the worker ids seen.
std::set<int> runItems(const HelmState& st, int concurrency) {
  chan::Channel<int> items(0), done(0);
  std::mutex mu;
  std::set<int> workers;
  int received = 0;
  auto pool = scatterGather(
      st, concurrency,
      [&] {
        // The producer sends as many items as the aggregator takes below. Both loops count the
        // state's releases, which keeps the rule of one result per item.
        for (size_t i = 0; i < st.Releases.size(); ++i) items.send(static_cast<int>(i));
        items.close();
      },
      [&](int id) {
        {
          std::lock_guard lock(mu);
          // Recorded before the first receive, so a worker counts as seen even when the others
          // take all the items.
          workers.insert(id);
        }
        while (auto item = items.receive()) done.send(*item);
      },
      [&] {
        // Adds 1 only when the receive yields an item. `received` needs no lock, as the aggregator
        // runs in the calling thread.
        for (size_t i = 0; i < st.Releases.size(); ++i) received += done.receive().has_value();
      });
  EXPECT_TRUE(pool);
  EXPECT_EQ(received, static_cast<int>(st.Releases.size()));
  return workers;
}

TEST(ScatterGather, StartsAndLogsEachWorker) {
  CapturedLog log;
  HelmState st = withReleases(5, log.logger);
  // Both ids are certain to appear: no `inputsWaiting` is given, so the workers do not start on
  // demand, and each notes its id before taking work.
  EXPECT_EQ(runItems(st, 2), (std::set<int>{1, 2}));
  std::string text = log.text();
  for (int id : {1, 2}) {
    EXPECT_NE(text.find(fmt::format("worker {}/2 started\n", id)), std::string::npos);
    EXPECT_NE(text.find(fmt::format("worker {}/2 finished\n", id)), std::string::npos);
  }
  // Ids start at 1 and stop at the worker count, so a third worker would show up here.
  EXPECT_EQ(text.find("worker 3/"), std::string::npos);
  EXPECT_EQ(runItems(withReleases(5), 0), (std::set<int>{1, 2, 3, 4, 5}));
}

TEST(ScatterGather, NoReleasesNoWorkers) {
  CapturedLog log;
  HelmState st = withReleases(0, log.logger);
  // A concurrency of 4 is capped to 0 workers, and the producer and aggregator loops make no turn.
  EXPECT_TRUE(runItems(st, 4).empty());
  // This path returns before it reaches the pool, so the callback is never called.
  EXPECT_TRUE(scatterGatherReleases(st, 4, [](ReleaseSpec) { return errors::Status{}; }).empty());
  EXPECT_EQ(log.text().find("worker"), std::string::npos);
}

TEST(ScatterGatherReleases, CollectsFailuresAndProcessesTheRest) {
  CapturedLog log;
  HelmState st = withReleases(3, log.logger);
  std::mutex mu;
  std::set<std::string> seen;
  auto errs = scatterGatherReleases(st, 0, [&](ReleaseSpec r) -> errors::Status {
    // Three workers may be in the callback at once, and std::set allows no concurrent inserts.
    std::lock_guard lock(mu);
    seen.insert(r.Name);
    if (r.Name == "r1") return errors::fail("boom");
    return {};
  });
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].message(), "release \"r1\" failed: boom");
  // The failure is formatted into a new plain error, so the release is named in the text and no
  // ReleaseError can be found on it.
  EXPECT_EQ(errors::errorAs<ReleaseError>(errs[0]), nullptr);
  EXPECT_EQ(seen, (std::set<std::string>{"r0", "r1", "r2"}));

  std::string text = log.text();
  // Lines whose message ends in a line feed leave an empty line behind.
  EXPECT_NE(text.find("sending result for release: r0\n\n"), std::string::npos);
  EXPECT_NE(text.find("sent result for release: r2\n\n"), std::string::npos);
  EXPECT_NE(text.find("received result for release \"r0\"\n"), std::string::npos);
  // A failed release takes the error branch, which logs no line with its name; the numbered line
  // checked below follows in both cases.
  EXPECT_EQ(text.find("received result for release \"r1\""), std::string::npos);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(text.find(fmt::format("receiving result {}\n", i)), std::string::npos);
    EXPECT_NE(text.find(fmt::format("received result for {}\n", i)), std::string::npos);
  }
}

// Many releases building their flags (temporary files, decryption) and
// upgrading on one shared executor, on workers started all at once (their
// lines logged) and on demand; run under ThreadSanitizer too.
TEST(ScatterGatherReleases, ManyReleasesBoundedConcurrency) {
  for (auto level : {helmexec::Level::Debug, helmexec::Level::Info}) {
    SCOPED_TRACE(level == helmexec::Level::Debug ? "debug" : "info");
    const std::string tmp = "/tmp";
    auto files = std::make_shared<host::MemoryFileSystem>(tmp);
    files->addFile(tmp + "/secrets.yaml", "enc");
    CapturedLog log(level);
    HelmState st = withReleases(200, log.logger);
    st.basePath = tmp;
    // The state and the Helm double share one file system, so files written through either would
    // show in the listing at the end.
    st.files = files;
    Value inline_ = Value::NewMap();
    inline_.map()["replicas"] = Value::Int(3);
    for (auto& r : st.Releases) {
      r.Values = {inline_};
      r.Secrets = {"secrets.yaml"};
      r.SetValues = {{"name", r.Name, "", {}}};
    }
    RecordingHelm helm;
    helm.files = files;
    // Every seventh release fails to upgrade: 196 is 28 times 7, which together with r0 makes 29
    // failures.
    for (int i = 0; i < 200; i += 7) helm.failing["upgrade"].insert(fmt::format("r{}", i));
    std::atomic<int> running{0}, peak{0};
    auto errs = scatterGatherReleases(st, 8, [&](ReleaseSpec r) -> errors::Status {
      int now = ++running;
      // Raises `peak` to `now` unless it is already as high. A failed exchange reloads `p` with
      // the current value, so the loop compares again and never lowers a peak that another thread
      // has stored.
      for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
      }
      // The plan records its files on the state's entry through the copy.
      auto plan = planRelease(st, helm, r, {});
      errors::Errors errs = plan ? syncPlanned(helm, *plan) : plan.error();
      --running;
      // A Status carries one error, so the first stands for the release, and the count of failures
      // below is a count of releases.
      return errs.empty() ? errors::Status{} : errors::fail(errs.front());
    });
    EXPECT_EQ(errs.size(), 29u);  // r0, r7, ..., r196
    // The shared secrets file is decrypted once for the run, then one upgrade each.
    EXPECT_EQ(helm.calls().size(), 201u);
    // `running` goes up on entry and down before the return, so the peak is the largest number of
    // callbacks under way together, limited by the 8 workers.
    EXPECT_LE(peak.load(), 8);
    // The inline values; the decrypted copy is the run's, not the release's.
    for (const auto& r : st.Releases) EXPECT_EQ(r.generatedValues->snapshot().size(), 1u);
    EXPECT_TRUE(Clean(st).empty());
    // The 200 values files recorded on the releases are gone, and so is the decrypted copy; the
    // one file left is the one the test added.
    EXPECT_EQ(files->namesIn(tmp), std::vector<std::string>{"secrets.yaml"});
  }
}

// Concurrency 0 is one worker per release however the workers start: twenty
// releases that each wait until all twenty are under way all get there.
TEST(ScatterGatherReleases, UnlimitedRunsEveryReleaseAtOnce) {
  for (auto level : {helmexec::Level::Debug, helmexec::Level::Info}) {
    SCOPED_TRACE(level == helmexec::Level::Debug ? "debug" : "info");
    CapturedLog log(level);
    HelmState st = withReleases(20, log.logger);
    std::mutex mu;
    std::condition_variable all;
    int arrived = 0;
    auto errs = scatterGatherReleases(st, 0, [&](ReleaseSpec) -> errors::Status {
      std::unique_lock lock(mu);
      // The last to arrive wakes the others. The count changes under the mutex that the waiters
      // hold while testing it, so no wake-up is lost.
      if (++arrived == 20) all.notify_all();
      // With fewer than twenty workers, those waiting would hold their threads and the rest could
      // never arrive; the time limit turns that hang into an error.
      if (!all.wait_for(lock, std::chrono::seconds(30), [&] { return arrived == 20; }))
        return errors::fail(fmt::format("only {} releases under way at once", arrived));
      return {};
    });
    EXPECT_TRUE(errs.empty()) << errs.front().message();
    // Each worker's lines, when shown, for each of the twenty.
    const std::string text = log.text();
    // Compares presence with level: the line must be there at Debug and must be missing at Info.
    for (int id = 1; id <= 20; ++id)
      EXPECT_EQ(text.find(fmt::format("worker {}/20 started\n", id)) != std::string::npos,
                level == helmexec::Level::Debug)
          << id;
  }
}

TEST(ReleaseError, MessageIsTheCause) {
  ReleaseSpec r;
  r.Name = "web";
  auto err = NewReleaseError(r, errors::New("exit status 1"));
  EXPECT_EQ(err.message(), "exit status 1");
  // The message alone does not tell which release failed; the kind attached to the error does, and
  // it keeps the cause as well.
  const auto* re = errors::errorAs<ReleaseError>(err);
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(re->release.Name, "web");
  EXPECT_EQ(re->underlying.message(), "exit status 1");
}

}  // namespace
}  // namespace state
