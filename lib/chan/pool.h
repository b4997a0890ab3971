// A pool of worker threads over stages whose queues and results the caller
// owns: one producer, a number of workers, and an aggregator in the calling
// thread. Threads are had through a starter that may fail (a process or
// thread limit); the pool then makes do with the workers it got.
#pragma once

#include <functional>

#include "chan/thread.h"
#include "errors/error.h"

namespace chan {

struct Stages {
  std::function<void()> produce;  ///< on a thread of its own; ends by closing its queue
  std::function<void(int id, int count)> work;  ///< on each worker, id 1..count
  std::function<void()> aggregate;              ///< in the calling thread
};

/// Starts the producer and up to `workers` workers, runs aggregate, and
/// returns once every thread has ended. When threads run out, the pool does
/// without the rest and lets half of the workers it got go again (at least
/// one stays), leaving room for the child processes the work starts; the
/// workers that remain share the work, and `count` tells them how many they
/// are. Returns that count. Fails, with no stage run at all, when the
/// producer cannot be started or (for workers > 0) not one worker: "cannot
/// start a worker thread: REASON".
errors::Result<int> runPool(int workers, const Stages& stages,
                            const ThreadStarter& start = startThread);

}  // namespace chan
