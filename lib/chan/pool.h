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
  /// Set: the workers start on demand (see runPool), and this tells whether
  /// work waits in the queue for a worker to take it.
  std::function<bool()> waiting = nullptr;
};

/// Starts the producer and up to `workers` workers, runs aggregate, and
/// returns once every thread has ended. Returns the count the workers are
/// told. Fails, with no stage run at all, when the producer cannot be started
/// or (for workers > 0) not one worker: "cannot start a worker thread: REASON".
///
/// All at once (`waiting` unset): one thread per worker. When threads run
/// out, the pool does without the rest and lets half of the workers it got go
/// again (at least one stays), leaving room for the child processes the work
/// starts; the workers that remain share the work, and `count` tells them how
/// many they are.
///
/// On demand (`waiting` set): every worker 1..workers still runs, with count
/// `workers`, but on as few threads as keep the work moving. One thread
/// starts with the pool; another starts when the last thread free to take
/// work enters a Blocking scope (chan/blocking.h), and, should the work make
/// no such progress for a moment while `waiting()` holds (work that computes,
/// or waits unannounced), as many as are free already. A thread whose worker
/// has drained the queue runs the workers not yet run, which find it closed.
/// So a hundred workers over work that waits on no child need one thread,
/// and work that waits on a child each gets about one thread per child
/// running at once. When a thread cannot be had, the threads there are carry
/// on, and no more are tried.
errors::Result<int> runPool(int workers, const Stages& stages,
                            const ThreadStarter& start = startThread);

}  // namespace chan
