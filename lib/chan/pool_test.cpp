#include "chan/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "chan/blocking.h"
#include "chan/channel.h"
#include "chan/thread.h"

namespace {

// A starter that grants the first `allowed` threads and then fails as a
// process at its thread limit does.
chan::ThreadStarter limitedTo(int allowed) {
  auto granted = std::make_shared<std::atomic<int>>(0);
  return [granted, allowed](std::function<void()> fn) -> errors::Result<std::jthread> {
    if (granted->fetch_add(1) >= allowed)
      return errors::fail(errors::New("resource temporarily unavailable"));
    return chan::startThread(std::move(fn));
  };
}

struct PoolRun {
  errors::Result<int> started;
  std::set<int> ids;     // the worker ids that took part
  std::set<int> counts;  // the worker counts they were told
  int processed = 0;     // items the aggregator received
  bool produced = false;
};

// Ten items through a hand-over queue, as the state's pool feeds releases;
// on demand, the pool is told whether one waits.
PoolRun runTen(int workers, const chan::ThreadStarter& start, bool onDemand = false) {
  PoolRun r{.started = 0, .ids = {}, .counts = {}};
  chan::Channel<int> items(0), done(0);
  std::mutex mu;
  chan::Stages stages{
      .produce =
          [&] {
            r.produced = true;
            for (int i = 0; i < 10; ++i) items.send(i);
            items.close();
          },
      .work =
          [&](int id, int count) {
            {
              std::lock_guard lock(mu);
              r.ids.insert(id);
              r.counts.insert(count);
            }
            while (auto item = items.receive()) done.send(*item);
          },
      .aggregate =
          [&] {
            for (int i = 0; i < 10; ++i) r.processed += done.receive().has_value();
          },
  };
  if (onDemand) stages.waiting = [&] { return !items.empty(); };
  r.started = chan::runPool(workers, stages, start);
  return r;
}

std::set<int> oneTo(int n) {
  std::set<int> ids;
  for (int i = 1; i <= n; ++i) ids.insert(i);
  return ids;
}

TEST(Pool, MakesDoWithTheThreadsItGetsAndLeavesRoom) {
  // On demand, threads are had in this order: the producer, the first worker,
  // the monitor, then workers as the work needs them; every worker runs, and
  // is told the count asked for.
  const struct {
    bool onDemand;
    int workers, allowed;  // allowed: threads the starter grants, the producer's first
    int want;              // the count the workers are told; -1: the pool fails, runs nothing
  } cases[] = {
      // clang-format off
      {false, 4, 100, 4},
      {false, 4, 5, 4},   // exactly enough
      {false, 8, 7, 3},   // six workers started, half of them let go for the children
      {false, 4, 3, 1},   // two started, one kept
      {false, 4, 2, 1},   // producer and one worker: still every item
      {false, 4, 1, -1},  // producer only: not one worker
      {false, 4, 0, -1},  // not even the producer
      {false, 1, 2, 1},
      {true, 4, 100, 4},
      {true, 4, 2, 4},    // producer and one worker: every item on it
      {true, 8, 3, 8},
      {true, 1, 2, 1},
      {true, 4, 1, -1},
      {true, 4, 0, -1},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, " << c.allowed
                                      << " threads allowed, on demand: " << c.onDemand);
    PoolRun r = runTen(c.workers, limitedTo(c.allowed), c.onDemand);
    if (c.want < 0) {
      ASSERT_FALSE(r.started);
      EXPECT_EQ(r.started.error().message(),
                "cannot start a worker thread: resource temporarily unavailable");
      EXPECT_FALSE(r.produced);
      EXPECT_TRUE(r.ids.empty());
      EXPECT_EQ(r.processed, 0);
      continue;
    }
    ASSERT_TRUE(r.started) << r.started.error().message();
    EXPECT_EQ(*r.started, c.want);
    EXPECT_EQ(r.processed, 10);
    if (c.onDemand) {
      EXPECT_EQ(r.ids, oneTo(c.want));  // each worker ran, the surplus on a closed queue
    }
    for (int id : r.ids) EXPECT_TRUE(id >= 1 && id <= c.want) << id;
    EXPECT_EQ(r.counts, (std::set<int>{c.want}));
  }
}

// Runs `items` items on `workers` on-demand workers; each item runs `each`.
// Returns the threads that ran workers.
std::set<std::thread::id> runOnDemand(int workers, int items, const std::function<void()>& each,
                                      std::function<bool()> waiting = nullptr,
                                      const chan::ThreadStarter& start = chan::startThread) {
  chan::Channel<int> queue(static_cast<size_t>(items)), done(static_cast<size_t>(items));
  std::mutex mu;
  std::set<std::thread::id> threads;
  std::set<int> ids;
  chan::Stages stages{
      .produce =
          [&] {
            for (int i = 0; i < items; ++i) queue.send(i);
            queue.close();
          },
      .work =
          [&](int id, int) {
            {
              std::lock_guard lock(mu);
              threads.insert(std::this_thread::get_id());
              ids.insert(id);
            }
            while (auto item = queue.receive()) {
              each();
              done.send(*item);
            }
          },
      .aggregate =
          [&] {
            for (int i = 0; i < items; ++i) EXPECT_TRUE(done.receive().has_value());
          },
      .waiting = waiting ? std::move(waiting) : [&] { return !queue.empty(); },
  };
  auto started = chan::runPool(workers, stages, start);
  EXPECT_TRUE(started.has_value());
  EXPECT_EQ(ids, oneTo(workers));
  return threads;
}

// Items that each wait until `n` of them are waiting at once: only `n`
// workers running together get past it.
struct Rendezvous {
  explicit Rendezvous(int n) : n(n) {}
  void meet() {
    std::unique_lock lock(mu);
    if (++arrived >= n) all.notify_all();
    EXPECT_TRUE(all.wait_for(lock, std::chrono::seconds(30), [&] { return arrived >= n; }))
        << arrived << " of " << n << " items ever ran at once";
  }
  const int n;
  std::mutex mu;
  std::condition_variable all;
  int arrived = 0;
};

TEST(Pool, OnDemandStartsAThreadForEachWaitThatHoldsUpWork) {
  // Announced waits: a thread per waiting item, at once. Unannounced ones
  // (work that computes, or waits on something else): the monitor sees the
  // work stall while items wait and adds threads.
  for (bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "announced" : "unannounced");
    Rendezvous r(12);
    auto threads = runOnDemand(12, 12, [&] {
      std::optional<chan::Blocking> b;
      if (announced) b.emplace();
      r.meet();
    });
    EXPECT_EQ(threads.size(), 12u);
  }
}

TEST(Pool, OnDemandWorkThatNeverWaitsKeepsToOneThread) {
  // Told that nothing waits, the monitor adds nothing either: 40 workers, and
  // the one thread there is runs them all.
  std::atomic<int> ran = 0;
  auto threads = runOnDemand(
      40, 200, [&] { ++ran; }, [] { return false; });
  EXPECT_EQ(ran.load(), 200);
  EXPECT_EQ(threads.size(), 1u);
}

TEST(Pool, OnDemandCarriesOnWhenNoMoreThreadsCanBeHad) {
  // The producer, the first worker and the monitor only: each wait asks for
  // another thread, the first refusal ends the asking, and the one thread
  // there is does all the work and runs every worker.
  std::atomic<int> ran = 0;
  auto threads = runOnDemand(
      6, 12,
      [&] {
        chan::Blocking b;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
      },
      nullptr, limitedTo(3));
  EXPECT_EQ(ran.load(), 12);
  EXPECT_EQ(threads.size(), 1u);
}

TEST(Pool, OnDemandGivesBackRoomOnceTheProcessIsShortOfProcesses) {
  // A child that cannot start for lack of processes (proc says so) while the
  // pool's threads hold them: the pool starts no more threads, and its
  // monitor ends while the work still runs, so that the child can start.
  // (Told that nothing waits, the monitor itself adds no thread.)
  struct Started {
    std::mutex mu;
    std::vector<std::shared_ptr<std::atomic<bool>>> ended;  // by start order
  };
  auto started = std::make_shared<Started>();
  chan::ThreadStarter counting = [started](std::function<void()> fn) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard lock(started->mu);
      started->ended.push_back(ended);
    }
    return chan::startThread([fn = std::move(fn), ended] {
      fn();
      *ended = true;
    });
  };
  std::atomic<bool> first = true, monitorEnded = false;
  auto threads = runOnDemand(
      6, 12,
      [&] {
        // As a child's start: the shortage is met before the child runs.
        if (first.exchange(false)) {
          chan::shortOfProcesses();
          std::shared_ptr<std::atomic<bool>> monitor;
          {
            std::lock_guard lock(started->mu);
            ASSERT_EQ(started->ended.size(), 3u) << "producer, first worker, monitor";
            monitor = started->ended[2];
          }
          for (int i = 0; i < 1000 && !*monitor; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          monitorEnded = monitor->load();
        }
        chan::Blocking b;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [] { return false; }, counting);
  EXPECT_TRUE(monitorEnded) << "the monitor ended while the work ran";
  EXPECT_EQ(threads.size(), 1u);
  std::lock_guard lock(started->mu);
  EXPECT_EQ(started->ended.size(), 3u) << "no thread started after the shortage";
}

TEST(Pool, OnDemandNeverRunsMoreWorkersThanAsked) {
  std::atomic<int> running = 0, peak = 0;
  auto threads = runOnDemand(3, 30, [&] {
    chan::Blocking b;
    int now = ++running;
    for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --running;
  });
  EXPECT_LE(threads.size(), 3u);
  EXPECT_LE(peak.load(), 3);
}

TEST(Pool, NoWorkersWantedStillProducesAndAggregates) {
  bool produced = false, aggregated = false;
  chan::Stages stages{.produce = [&] { produced = true; },
                      .work = [](int, int) { FAIL() << "no worker was wanted"; },
                      .aggregate = [&] { aggregated = true; }};
  auto started = chan::runPool(0, stages);
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, 0);
  EXPECT_TRUE(produced);
  EXPECT_TRUE(aggregated);
}

}  // namespace
