/*
 * Runs work for a state's releases on several threads. scatterGather wraps the caller's producer,
 * worker and aggregator with logging and hands them to chan::runPool; scatterGatherReleases
 * supplies those three roles over two channels, one carrying releases to the workers and one
 * carrying results back. Failures travel as values in the results, so a failing release does not
 * stop the others.
 */
#include "ops/state_run.h"

#include <vector>

#include "chan/channel.h"
#include "chan/pool.h"
#include "helmexec/logger.h"

namespace state {

errors::Error NewReleaseError(const ReleaseSpec& r, errors::Error underlying) {
  // Copied out first because the call below moves `underlying`, and C++ leaves the evaluation
  // order of arguments unspecified.
  std::string msg = underlying.message();
  return errors::WithKind<ReleaseError>(std::move(msg), r, std::move(underlying));
}

int workerCount(const HelmState& st, int concurrency) {
  const int releases = static_cast<int>(st.Releases.size());
  // With 5 releases, a concurrency of 0, -1 or 9 gives 5 and 2 gives 2; without releases the
  // answer is 0 for any concurrency.
  return concurrency < 1 || concurrency > releases ? releases : concurrency;
}

errors::Status scatterGather(const HelmState& st, int concurrency,
                             const std::function<void()>& produceInputs,
                             const std::function<void(int)>& receiveInputsAndProduceIntermediates,
                             const std::function<void()>& aggregateIntermediates,
                             const std::function<bool()>& inputsWaiting) {
  const int wanted = workerCount(st, concurrency);
  chan::Stages stages{
      .produce = produceInputs,
      .work =
          [&](int id, int n) {
            if (st.logger) st.logger->debugf("worker {}/{} started", id, n);
            receiveInputsAndProduceIntermediates(id);
            if (st.logger) st.logger->debugf("worker {}/{} finished", id, n);
          },
      .aggregate = aggregateIntermediates,
  };
  if (inputsWaiting) stages.waiting = inputsWaiting;
  auto started = chan::runPool(wanted, stages);
  if (!started) return errors::fail(started.error());
  // Out of threads (one per release with concurrency 0 on a huge state, or a
  // process limit): the workers that did start drained the queue.
  if (*started < wanted && st.logger)
    st.logger->debugf("only {} of {} workers could be started", *started, wanted);
  return {};
}

namespace {

struct result {
  ReleaseSpec release;
  std::optional<errors::Error> err;
};

}  // namespace

errors::Errors scatterGatherReleases(const HelmState& st, int concurrency,
                                     const std::function<errors::Status(ReleaseSpec)>& do_) {
  const std::vector<ReleaseSpec>& inputs = st.Releases;
  if (inputs.empty()) return {};  // no threads for no work
  chan::Channel<ReleaseSpec> releases(0);
  chan::Channel<result> results(0);
  // Touched only by the aggregator, which runs in the calling thread, and after the pool has
  // returned, so it needs no lock.
  errors::Errors errs;
  const helmexec::LoggerPtr& log = st.logger;

  auto pool = scatterGather(
      st, concurrency,
      [&] {
        for (const auto& r : inputs) releases.send(r);
        // Closing ends the workers' receive loops; without it they would wait for more releases
        // and the pool would never finish.
        releases.close();
      },
      [&](int) {
        while (auto r = releases.receive()) {
          // `do_` takes its release by value, so `*r` is still whole for the result below.
          auto status = do_(*r);
          if (log) log->debugf("sending result for release: {}\n", r->Name);
          // Kept because the next statement moves the release away while the last log line still
          // needs its name.
          std::string name = r->Name;
          results.send({std::move(*r), status ? std::nullopt : std::optional(status.error())});
          if (log) log->debugf("sent result for release: {}\n", name);
        }
      },
      [&] {
        // Workers send one result per release, failed or not, so the count of inputs is the count
        // to take; one more receive would wait for a result nobody sends.
        for (size_t i = 0; i < inputs.size(); ++i) {
          if (log) log->debugf("receiving result {}", i);
          auto res = results.receive();
          if (res && res->err) {
            errs.push_back(
                errors::Errorf("release \"{}\" failed: {}", res->release.Name, *res->err));
          } else if (res && log) {
            log->debugf("received result for release \"{}\"", res->release.Name);
          }
          if (log) log->debugf("received result for {}", i);
        }
      },
      [&] { return !releases.empty(); });
  if (!pool) errs.push_back(pool.error());
  return errs;
}

}  // namespace state
