// The worker pool that every per-release operation of a state runs on.
#pragma once

#include <functional>

#include "errors/error.h"
#include "load/types.h"

namespace state {

/// An error bound to a release; its message is the underlying message.
struct ReleaseError : errors::Kind {
  ReleaseError(ReleaseSpec r, errors::Error u) : release(std::move(r)), underlying(std::move(u)) {}
  ReleaseSpec release;
  errors::Error underlying;
};
errors::Error NewReleaseError(const ReleaseSpec& r, errors::Error underlying);

/// How many workers scatterGather starts: `concurrency`, or the number of the
/// state's releases when `concurrency` is below 1 or above that number.
int workerCount(const HelmState& st, int concurrency);

/// Runs `produceInputs` and workerCount() workers (each given its number,
/// 1-based) as threads and `aggregateIntermediates` in the calling thread;
/// returns once every worker has finished. The callers own the queues: the
/// producer must close its queue, the aggregator take exactly one result per item.
/// Fewer workers run when no more threads can be had; when not even one
/// can, nothing runs and the error says so. Given `inputsWaiting` (whether
/// an item waits in the queue to be taken), the workers start on demand, at
/// every log level alike.
[[nodiscard]] errors::Status scatterGather(
    const HelmState& st, int concurrency, const std::function<void()>& produceInputs,
    const std::function<void(int)>& receiveInputsAndProduceIntermediates,
    const std::function<void()>& aggregateIntermediates,
    const std::function<bool()>& inputsWaiting = nullptr);

/// Runs `do_` once for a copy of every release of the state, in parallel. One
/// plain error "release \"NAME\" failed: CAUSE" per failure, in arrival order;
/// the one error of a pool that could not start when nothing ran.
errors::Errors scatterGatherReleases(const HelmState& st, int concurrency,
                                     const std::function<errors::Status(ReleaseSpec)>& do_);

}  // namespace state
