// One job per item on the state's worker pool, results folded in the caller.
#pragma once

#include <atomic>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "chan/channel.h"
#include "chan/dag.h"
#include "helmexec/logger.h"
#include "load/types.h"
#include "ops/state_run.h"

namespace state {

/// The pool's failure when a job ran out of memory.
inline constexpr const char* kJobOutOfMemory =
    "out of memory while working on a release: its operation was not done";

namespace detail {

// A job run so that running out of memory fails that job (none: no result),
// not the process: an exception must not leave a worker thread.
template <class Job>
auto orOutOfMemory(std::atomic<bool>& oom, Job&& job) -> std::optional<decltype(job())> {
  try {
    return job();
  } catch (const std::bad_alloc&) {
    oom = true;
    return std::nullopt;
  }
}

template <class Fn>
void afterOrOutOfMemory(std::atomic<bool>& oom, Fn&& fn) {
  try {
    fn();
  } catch (const std::bad_alloc&) {
    oom = true;
  }
}

}  // namespace detail

/// Runs `work(item)` for every item on scatterGather's workers, through queues
/// buffered for all items, and hands each result to `collect` in the calling
/// thread, in the order in which the jobs finished. `after(item)` runs on the
/// same worker once the result is handed over, so slow follow-up work (cleanup
/// hooks) does not change the order in which results arrive. Fails, with
/// nothing run, when not one worker thread can be had; with kJobOutOfMemory,
/// after every other job, when a job ran out of memory (it gives no result).
template <class Item, class Work, class After, class Collect>
[[nodiscard]] errors::Status forEachOnPool(const HelmState& st, int concurrency,
                                           std::vector<Item> items, Work work, After after,
                                           Collect collect) {
  using Result = std::invoke_result_t<Work&, Item&>;
  const size_t n = items.size();
  if (n == 0) return {};  // no threads for no work (a selection that matched nothing)
  chan::Channel<Item> jobs(n);
  chan::Channel<std::optional<Result>> results(n);
  std::atomic<bool> oom = false;
  auto ran = scatterGather(
      st, concurrency,
      [&] {
        for (auto& item : items) jobs.send(std::move(item));
        jobs.close();
      },
      [&](int) {
        while (auto item = jobs.receive()) {
          results.send(detail::orOutOfMemory(oom, [&] { return work(*item); }));
          detail::afterOrOutOfMemory(oom, [&] { after(*item); });
        }
      },
      [&] {
        for (size_t i = 0; i < n; ++i) {
          auto res = results.receive();
          if (!res) break;
          if (*res) collect(std::move(**res));
        }
      },
      [&] { return !jobs.empty(); });
  if (ran && oom) return errors::fail(kJobOutOfMemory);
  return ran;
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
/// with nothing run, when not one worker thread can be had; as forEachOnPool
/// when a job ran out of memory.
template <class Item, class Work, class Failed, class Skipped, class After, class Collect>
[[nodiscard]] errors::Status forEachInNeedsOrder(const HelmState& st, int concurrency,
                                                 std::vector<Item> items, const chan::Dag& g,
                                                 Work work, Failed failed, Skipped skipped,
                                                 After after, Collect collect) {
  using Result = std::invoke_result_t<Work&, Item&>;
  const size_t n = items.size();
  const int workers = workerCount(st, concurrency);
  chan::Channel<std::optional<Result>> results(n);
  std::atomic<bool> oom = false;
  auto ran = chan::runDag(
      g, workers,
      {.work =
           [&](int i) {
             Item& item = items[static_cast<size_t>(i)];
             auto res = detail::orOutOfMemory(oom, [&] { return work(item); });
             // What needs a job that ran out of memory is skipped, as after a failure.
             const bool ok = res && !failed(*res);
             results.send(std::move(res));
             detail::afterOrOutOfMemory(oom, [&] { after(item); });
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
               if (*res) collect(std::move(**res));
             }
           },
       .worker =
           [&](int id, int count, bool begins) {
             if (st.logger)
               st.logger->debugf("worker {}/{} {}", id, count, begins ? "started" : "finished");
           },
       .onDemand = true});
  if (!ran) return errors::fail(ran.error());
  if (oom) return errors::fail(kJobOutOfMemory);
  if (*ran < workers && st.logger)
    st.logger->debugf("only {} of {} workers could be started", *ran, workers);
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
