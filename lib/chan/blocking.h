// Telling the worker pool that a thread is about to wait on something
// outside the process (a child process, mostly). A pool that starts its
// workers on demand counts its waiting workers; when the last of them that
// could take more work begins such a wait, the pool starts another at once,
// so work that waits never queues behind a child that runs.
#pragma once

namespace chan {

/// For its lifetime, the calling thread counts as waiting outside. On a
/// thread that is not a pool's worker it does nothing; nested scopes count
/// once. Cheap: no lock unless the thread is an on-demand pool's worker.
class Blocking {
 public:
  Blocking();
  ~Blocking();
  Blocking(const Blocking&) = delete;
  Blocking& operator=(const Blocking&) = delete;
};

namespace detail {

/// What an on-demand pool is told by its workers' Blocking scopes.
class BlockingObserver {
 public:
  virtual void blocks() = 0;
  virtual void resumes() = 0;

 protected:
  ~BlockingObserver() = default;
};

/// Makes the calling thread report to `observer` (nullptr: to no one) for the
/// scope's lifetime; restores the previous one afterwards (nested pools).
class ObservedThread {
 public:
  explicit ObservedThread(BlockingObserver* observer);
  ~ObservedThread();
  ObservedThread(const ObservedThread&) = delete;
  ObservedThread& operator=(const ObservedThread&) = delete;

 private:
  BlockingObserver* previous_;
  int previousDepth_;
};

}  // namespace detail

}  // namespace chan
