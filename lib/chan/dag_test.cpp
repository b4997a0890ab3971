/*
 * Checks the graph functions on small literal graphs and runDag by recording what its callbacks
 * saw. In a literal, the list at position i holds the needs of node i. The helper run() executes a
 * graph with chosen failures, logs start and end events into a Trace and returns each skipped node
 * with the failed node that caused it. Later tests call runDag directly to check parallel running,
 * a shortage of threads and the refusal of a cycle.
 */
#include "chan/dag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using chan::Dag;

TEST(Dag, FindsACycleFromItsLowestNode) {
  struct Case {
    const char* name;
    Dag g;
    std::vector<int> cycle;
  };
  // In the last case node 1 is already closed when the search starts from 2, so it is passed over
  // and the cycle is found through 3.
  const std::vector<Case> cases = {
      {"none", {{{}, {0}, {0, 1}}}, {}},
      {"empty graph", {}, {}},
      {"self", {{{}, {1}}}, {1, 1}},
      {"three", {{{1}, {2}, {0}}}, {0, 1, 2, 0}},
      {"entered in the middle", {{{3}, {}, {}, {4}, {5}, {3}}}, {3, 4, 5, 3}},
      {"diamond is no cycle", {{{1, 2}, {3}, {3}, {}}}, {}},
      {"behind a shared need", {{{1}, {}, {1, 3}, {2}}}, {2, 3, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(chan::findCycle(c.g), c.cycle) << c.name;
}

TEST(Dag, LongChainNeedsNoDeepRecursion) {
  Dag g;
  const int n = 200000;
  g.needs.resize(n);
  for (int i = 1; i < n; ++i) g.needs[static_cast<size_t>(i)] = {i - 1};
  EXPECT_TRUE(chan::findCycle(g).empty());
  // Now the search from node 0 goes to n - 1 and down to 1 before it meets 0 again, so all 200000
  // nodes are open at once. The repeated first node makes the size n + 1.
  g.needs[0] = {n - 1};
  EXPECT_EQ(chan::findCycle(g).size(), static_cast<size_t>(n) + 1);
}

TEST(Dag, ClosesOverNeedsAndTurnsRound) {
  // 0 needs 1 needs 2; 3 needs 2; 4 alone.
  Dag g{{{1}, {2}, {}, {2}, {}}};
  EXPECT_EQ(chan::withNeeds(g, {0}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(chan::withNeeds(g, {3, 4}), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(chan::withNeeds(g, {}), std::vector<int>{});
  // 1 and 3 both need 2, so after the turn 2 waits for both of them; 4 has no edges and stays
  // alone.
  EXPECT_EQ(chan::reversed(g).needs, (std::vector<std::vector<int>>{{}, {0}, {1, 3}, {}, {}}));
}

// What one run did, in the order things happened.
struct Trace {
  // Guards `events`, which several workers append to during a run.
  std::mutex mu;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard lock(mu);
    events.push_back(std::move(e));
  }
  // The position of an event, or events.size() when it never happened; the failure test relies on
  // that value to tell nodes that ran from nodes that did not.
  size_t at(const std::string& e) {
    std::lock_guard lock(mu);
    return static_cast<size_t>(std::find(events.begin(), events.end(), e) - events.begin());
  }
};

// Runs `g`; nodes in `failing` fail. Returns the skipped nodes with their cause.
std::map<int, int> run(const Dag& g, int workers, const std::set<int>& failing, Trace& t,
                       bool onDemand = false) {
  std::map<int, int> skipped;
  std::mutex mu;
  auto started = chan::runDag(g, workers,
                              {.work =
                                   [&](int node) {
                                     t.add("start " + std::to_string(node));
                                     // Logged before the result is returned, so it precedes the
                                     // start of any node that this one makes ready.
                                     t.add("end " + std::to_string(node));
                                     return !failing.contains(node);
                                   },
                               .skip =
                                   [&](int node, int failed) {
                                     std::lock_guard lock(mu);
                                     // emplace reports false for a key already present, so a node
                                     // skipped twice fails the test.
                                     EXPECT_TRUE(skipped.emplace(node, failed).second);
                                   },
                               .aggregate = [] {},
                               .onDemand = onDemand});
  EXPECT_TRUE(started.has_value());
  return skipped;
}

TEST(Dag, RunsEachNodeAfterItsNeeds) {
  // 0 <- 1 <- 2, 3 alone, 4 needs 1 and 3.
  Dag g{{{}, {0}, {1}, {}, {1, 3}}};
  for (bool onDemand : {false, true})
    for (int workers : {1, 2, 5}) {
      SCOPED_TRACE(::testing::Message() << workers << " workers, on demand: " << onDemand);
      Trace t;
      EXPECT_TRUE(run(g, workers, {}, t, onDemand).empty());
      // Five nodes with a start and an end each. An assertion, because the comparisons below mean
      // little if an event is missing.
      ASSERT_EQ(t.events.size(), 10u);
      for (auto [node, need] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {4, 1}, {4, 3}})
        EXPECT_GT(t.at("start " + std::to_string(node)), t.at("end " + std::to_string(need)))
            << node << " after " << need;
    }
  // One worker takes ready nodes in the order they became ready.
  Trace one;
  run(g, 1, {}, one);
  std::vector<std::string> starts;
  for (const auto& e : one.events)
    if (e.starts_with("start")) starts.push_back(e.substr(6));
  // 0 and 3 are ready from the beginning. 0 readies 1; the end of 3 readies nothing, as 4 still
  // waits for 1; then 1 readies 2 and 4, in that order.
  EXPECT_EQ(starts, (std::vector<std::string>{"0", "3", "1", "2", "4"}));
}

TEST(Dag, FailureSkipsEverythingThatNeedsIt) {
  // 0 <- 1 <- 2; 3 needs 1 and 4; 4 alone; 5 needs 4.
  Dag g{{{}, {0}, {1}, {1, 4}, {}, {4}}};
  for (int workers : {1, 3, 6}) {
    Trace t;
    auto skipped = run(g, workers, {0}, t);
    // The cause is the node that failed, 0, even for 2 and 3, which need it only through 1.
    EXPECT_EQ(skipped, (std::map<int, int>{{1, 0}, {2, 0}, {3, 0}})) << workers;
    // A failed node has still run, so 0 has its end event too.
    for (int ran : {0, 4, 5}) EXPECT_LT(t.at("end " + std::to_string(ran)), t.events.size());
    for (int not_run : {1, 2, 3})
      EXPECT_EQ(t.at("start " + std::to_string(not_run)), t.events.size());
  }
  // Two failures: a node that needs both is skipped once, for the first to fail
  // (one worker: 0 and 4 are ready first, 4 fails before 1 runs).
  Trace t;
  // 0 succeeds and queues 1 behind 4. 4 fails and takes 3 and 5 with it; then 1 fails and adds
  // only 2, since 3 is already skipped.
  EXPECT_EQ(run(g, 1, {1, 4}, t), (std::map<int, int>{{2, 1}, {3, 4}, {5, 4}}));
}

TEST(Dag, IndependentNodesRunTogether) {
  // A fan-out: node 0 first, then 1..8 all at once on eight workers; on
  // demand, the pool sees the work stall while nodes are ready and adds them.
  Dag g;
  g.needs.push_back({});
  for (int i = 1; i <= 8; ++i) g.needs.push_back({0});
  for (bool onDemand : {false, true}) {
    SCOPED_TRACE(onDemand ? "on demand" : "all at once");
    // `arrived` never falls, unlike `running`, so a node that looks late still sees the full eight
    // after others have left.
    std::atomic<int> running = 0, peak = 0, arrived = 0;
    auto started = chan::runDag(g, 8,
                                {.work =
                                     [&](int node) {
                                       if (node == 0) return true;
                                       int now = ++running;
                                       int p = peak.load();
                                       // Raises `peak` to `now` unless another thread has already
                                       // stored as much; a failed exchange reloads p for the next
                                       // comparison.
                                       while (now > p && !peak.compare_exchange_weak(p, now)) {
                                       }
                                       // Everyone waits for everyone: only a
                                       // parallel hand-out gets past this.
                                       ++arrived;
                                       while (arrived.load() < 8) std::this_thread::yield();
                                       --running;
                                       return true;
                                     },
                                 .skip = [](int, int) {},
                                 .aggregate = [] {},
                                 .onDemand = onDemand});
    ASSERT_TRUE(started.has_value());
    // Exact, not a matter of timing: each node updates `peak` before it counts as arrived, and
    // none lowers `running` until all eight have arrived.
    EXPECT_EQ(peak.load(), 8);
  }
}

TEST(Dag, RunsEverythingOnTheWorkersItGets) {
  // Room for the producer and two workers only: the pool keeps one of them,
  // which runs the whole graph.
  auto granted = std::make_shared<std::atomic<int>>(0);
  chan::ThreadStarter three = [granted](std::function<void()> fn) -> errors::Result<std::jthread> {
    // fetch_add returns the count before the call, so calls 0, 1 and 2 get a thread and the fourth
    // is refused.
    if (granted->fetch_add(1) >= 3)
      return errors::fail(errors::New("resource temporarily unavailable"));
    return chan::startThread(std::move(fn));
  };
  Dag g{{{}, {0}, {0}, {1, 2}, {}, {4}}};
  std::atomic<int> ran = 0;
  std::mutex mu;
  // A set, because the callback comes once at the beginning and once at the end of a worker with
  // the same pair.
  std::set<std::pair<int, int>> workers;
  auto started = chan::runDag(g, 6,
                              {.work = [&](int) { return ++ran, true; },
                               .skip = [](int, int) {},
                               .aggregate = [] {},
                               .worker =
                                   [&](int id, int count, bool) {
                                     std::lock_guard lock(mu);
                                     workers.insert({id, count});
                                   }},
                              three);
  ASSERT_TRUE(started.has_value());
  // Two workers were started before the refusal, and the pool halves that to one; the surplus
  // thread ends without reaching the callback.
  EXPECT_EQ(*started, 1);
  EXPECT_EQ(ran.load(), 6);
  EXPECT_EQ(workers, (std::set<std::pair<int, int>>{{1, 1}}));
}

TEST(Dag, RefusesACycleAndRunsNothing) {
  // 0 and 1 need each other. Node 2 needs nothing, yet must not run either, as the check comes
  // before the pool starts.
  Dag g{{{1}, {0}, {}}};
  bool ran = false;
  auto started = chan::runDag(
      g, 2, {.work = [&](int) { return ran = true; }, .skip = [](int, int) {}, .aggregate = [] {}});
  EXPECT_FALSE(started.has_value());
  EXPECT_FALSE(ran);
}

}  // namespace
