// One job per item on the state's worker pool, results folded in the caller.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "chan/channel.h"
#include "chan/dag.h"
#include "load/types.h"
#include "ops/state_run.h"

namespace state {

/// Runs `work(item)` for every item on scatterGather's workers, through queues
/// buffered for all items, and hands each result to `collect` in the calling
/// thread, in the order in which the jobs finished. `after(item)` runs on the
/// same worker once the result is handed over, so slow follow-up work (cleanup
/// hooks) does not change the order in which results arrive. Fails, with
/// nothing run, only when not one worker thread can be had.
template <class Item, class Work, class After, class Collect>
[[nodiscard]] errors::Status forEachOnPool(const HelmState& st, int concurrency,
                                           std::vector<Item> items, Work work, After after,
                                           Collect collect) {
  using Result = std::invoke_result_t<Work&, Item&>;
  const size_t n = items.size();
  if (n == 0) return {};  // no threads for no work (a selection that matched nothing)
  chan::Channel<Item> jobs(n);
  chan::Channel<Result> results(n);
  return scatterGather(
      st, concurrency,
      [&] {
        for (auto& item : items) jobs.send(std::move(item));
        jobs.close();
      },
      [&](int) {
        while (auto item = jobs.receive()) {
          results.send(work(*item));
          after(*item);
        }
      },
      [&] {
        for (size_t i = 0; i < n; ++i) {
          auto res = results.receive();
          if (!res) break;
          collect(std::move(*res));
        }
      },
      [&] { return !jobs.empty(); });
}

template <class Item, class Work, class Collect>
[[nodiscard]] errors::Status forEachOnPool(const HelmState& st, int concurrency,
                                           std::vector<Item> items, Work work, Collect collect) {
  return forEachOnPool(
      st, concurrency, std::move(items), std::move(work), [](Item&) {}, std::move(collect));
}

/// forEachOnPool for items that wait for each other: `g` (over the positions
/// of `items`) tells which items an item needs, and an item is handed out
/// once all of them succeeded, on the same number of workers. `failed(result)`
/// tells a failure; an item that needs a failed one, directly or not, is not
/// worked, and `skipped(item, failedItem)` makes its result instead. Fails,
/// with nothing run, only when not one worker thread can be had.
template <class Item, class Work, class Failed, class Skipped, class After, class Collect>
[[nodiscard]] errors::Status forEachInNeedsOrder(const HelmState& st, int concurrency,
                                                 std::vector<Item> items, const chan::Dag& g,
                                                 Work work, Failed failed, Skipped skipped,
                                                 After after, Collect collect) {
  using Result = std::invoke_result_t<Work&, Item&>;
  const size_t n = items.size();
  chan::Channel<Result> results(n);
  auto ran = chan::runDag(
      g, workerCount(st, concurrency),
      {.work =
           [&](int i) {
             Item& item = items[static_cast<size_t>(i)];
             Result res = work(item);
             const bool ok = !failed(res);
             results.send(std::move(res));
             after(item);
             return ok;
           },
       .skip =
           [&](int i, int cause) {
             results.send(
                 skipped(items[static_cast<size_t>(i)], items[static_cast<size_t>(cause)]));
           },
       .aggregate =
           [&] {
             for (size_t i = 0; i < n; ++i) {
               auto res = results.receive();
               if (!res) break;
               collect(std::move(*res));
             }
           },
       .worker =
           [&](int id, int count, bool begins) {
             if (st.logger)
               st.logger->debugf("worker {}/{} {}", id, count, begins ? "started" : "finished");
           },
       .onDemand = true});
  if (!ran) return errors::fail(ran.error());
  if (*ran < workerCount(st, concurrency) && st.logger)
    st.logger->debugf("only {} of {} workers could be started", *ran, workerCount(st, concurrency));
  return {};
}

/// The one way to run releases in parallel, with or without a needs graph:
/// forEachInNeedsOrder when an item of `g` needs another, else
/// forEachOnPool (no item waits, nothing is skipped). Items go out in their
/// order in `items`.
template <class Item, class Work, class Failed, class Skipped, class After, class Collect>
[[nodiscard]] errors::Status forEachRelease(const HelmState& st, int concurrency,
                                            std::vector<Item> items, const chan::Dag& g, Work work,
                                            Failed failed, Skipped skipped, After after,
                                            Collect collect) {
  bool waits = false;
  for (const auto& n : g.needs) waits = waits || !n.empty();
  if (!waits)
    return forEachOnPool(st, concurrency, std::move(items), std::move(work), std::move(after),
                         std::move(collect));
  return forEachInNeedsOrder(st, concurrency, std::move(items), g, std::move(work),
                             std::move(failed), std::move(skipped), std::move(after),
                             std::move(collect));
}

}  // namespace state
