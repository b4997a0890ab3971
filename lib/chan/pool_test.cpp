#include "chan/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "chan/channel.h"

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

// Ten items through a hand-over queue, as the state's pool feeds releases.
PoolRun runTen(int workers, const chan::ThreadStarter& start) {
  PoolRun r{.started = 0};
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
  r.started = chan::runPool(workers, stages, start);
  return r;
}

TEST(Pool, MakesDoWithTheThreadsItGetsAndLeavesRoom) {
  const struct {
    int workers, allowed;  // allowed: threads the starter grants, the producer's first
    int want;              // workers that run; -1: the pool fails and runs nothing
  } cases[] = {
      // clang-format off
      {4, 100, 4},
      {4, 5, 4},   // exactly enough
      {8, 7, 3},   // six workers started, half of them let go for the children
      {4, 3, 1},   // two started, one kept
      {4, 2, 1},   // producer and one worker: still every item
      {4, 1, -1},  // producer only: not one worker
      {4, 0, -1},  // not even the producer
      {1, 2, 1},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.workers << " workers, " << c.allowed << " threads allowed");
    PoolRun r = runTen(c.workers, limitedTo(c.allowed));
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
    for (int id : r.ids) EXPECT_TRUE(id >= 1 && id <= c.want) << id;
    EXPECT_EQ(r.counts, (std::set<int>{c.want}));
  }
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
