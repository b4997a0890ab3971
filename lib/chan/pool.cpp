#include "chan/pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "chan/blocking.h"

namespace chan {

namespace {

// Threads wait here until the pool knows how many it has: then they all run,
// or, when the pool gives up, they end without running anything.
class Gate {
 public:
  void open(bool run) {
    state_.store(run ? Run : Cancel);
    state_.notify_all();
  }
  bool pass() {
    // Waiting on the word itself: hundreds of threads let through at once
    // do not then queue for a lock one by one.
    state_.wait(Closed);
    return state_.load() == Run;
  }

 private:
  enum State { Closed, Run, Cancel };
  std::atomic<State> state_{Closed};
};

errors::Result<int> cannotStart(Gate& gate, const errors::Error& reason) {
  gate.open(false);
  return errors::fail(errors::Errorf("cannot start a worker thread: {}", reason));
}

errors::Result<int> runAllAtOnce(int workers, const Stages& stages, const ThreadStarter& start) {
  auto gate = std::make_shared<Gate>();
  int count = 0;
  std::vector<std::jthread> threads;  // joined on every way out
  threads.reserve(static_cast<size_t>(std::max(workers, 0)) +
                  1);  // no push may fail once a thread runs

  auto producer = start([gate, &stages] {
    if (gate->pass()) stages.produce();
  });
  if (!producer) return cannotStart(*gate, producer.error());
  threads.push_back(std::move(*producer));

  errors::Status shortfall;
  for (int id = 1; id <= workers; ++id) {
    auto t = start([gate, &stages, &count, id] {
      if (gate->pass() && id <= count) stages.work(id, count);
    });
    if (!t) {
      shortfall = errors::fail(t.error());
      break;
    }
    threads.push_back(std::move(*t));
    ++count;
  }
  if (workers > 0 && count == 0) return cannotStart(*gate, shortfall.error());
  // At a thread or process limit, half of what was had goes back: the work
  // starts child processes, which need room under the same limit.
  if (!shortfall) count = std::max(1, count / 2);
  gate->open(true);  // count is read by the workers only from here on; the surplus ends at once
  stages.aggregate();
  return count;
}

// How long work may go without a worker entering or leaving a Blocking scope,
// while more of it waits, before the pool adds threads that need no such
// scope to be started: long against a thread's start, short against work
// that waits on the network or computes for a while.
constexpr auto kStallTick = std::chrono::milliseconds(2);

// The threads of a pool that starts its workers on demand. Each thread runs
// workers one after another (the next one not yet run) until none is left;
// the lock guards the counts, which say what a new thread is for.
class OnDemand final : public detail::BlockingObserver {
 public:
  OnDemand(int workers, const Stages& stages, const ThreadStarter& start)
      : workers_(workers), stages_(stages), start_(start) {
    threads_.reserve(static_cast<size_t>(workers) + 1);  // the monitor, and at most one per worker
  }

  // Joins every thread; the workers have all run unless the first one never did.
  ~OnDemand() {
    std::unique_lock lock(mu_);
    ended_.wait(lock, [&] { return live_ == 0 && starting_ == 0; });
    ending_ = true;
    tick_.notify_all();
    lock.unlock();
    threads_.clear();  // from here on nothing adds to them
  }

  // The first thread, held at `gate` with the producer.
  errors::Status startFirst(const std::shared_ptr<Gate>& gate) {
    reserve(1);
    auto t = start_([this, gate] {
      if (gate->pass()) return run();
      std::lock_guard lock(mu_);
      --pending_;
      --live_;
      ended_.notify_all();
    });
    return added(std::move(t), 1);
  }

  // The thread that adds workers when the work stalls; the pool runs without
  // one when it cannot be had.
  void startMonitor() {
    auto t = start_([this] { monitor(); });
    std::lock_guard lock(mu_);
    if (t) threads_.push_back(std::move(*t));
  }

  void blocks() override {
    std::unique_lock lock(mu_);
    ++blocked_;
    ++events_;
    if (live_ - blocked_ > 0 || room() == 0) return;
    reserve(1);
    lock.unlock();
    startMore(1);
  }

  void resumes() override {
    std::lock_guard lock(mu_);
    --blocked_;
    ++events_;
  }

 private:
  void run() {
    detail::ObservedThread observed(this);
    std::unique_lock lock(mu_);
    --pending_;
    while (next_ <= workers_) {
      const int id = next_++;
      lock.unlock();
      stages_.work(id, workers_);
      lock.lock();
    }
    --live_;
    ended_.notify_all();
  }

  void monitor() {
    std::unique_lock lock(mu_);
    uint64_t seen = events_;
    while (!ending_ && room() > 0) {
      tick_.wait_for(lock, kStallTick);
      if (ending_ || events_ != seen) {
        seen = events_;
        continue;
      }
      lock.unlock();
      const bool waiting = stages_.waiting();
      lock.lock();
      const int n = std::min(room(), std::max(1, live_ - blocked_));
      if (!waiting || n == 0) continue;
      reserve(n);
      lock.unlock();
      startMore(n);
      lock.lock();
      seen = events_;
    }
  }

  // Threads that may still be started: one per worker not yet run or promised
  // to a thread, none once a start failed, the process has met its process
  // limit since the pool began (the threads it has must leave room for their
  // children; the monitor ends then, giving its own back) or the pool ends.
  int room() const {
    if (exhausted_ || ending_ || processShortages() != shortages_) return 0;
    return std::min(workers_ - threadsStarted_, workers_ + 1 - next_ - pending_);
  }

  void reserve(int n) {
    live_ += n;
    pending_ += n;
    starting_ += n;
    threadsStarted_ += n;
  }

  void startMore(int n) {
    for (int i = 0; i < n; ++i) {
      if (!added(start_([this] { run(); }), n - i)) return;
    }
  }

  // Keeps a started thread; for one that could not be started, gives back
  // the `reserved` threads it and those after it were counted as.
  errors::Status added(errors::Result<std::jthread> t, int reserved) {
    std::lock_guard lock(mu_);
    ended_.notify_all();
    if (t) {
      --starting_;
      threads_.push_back(std::move(*t));
      return {};
    }
    exhausted_ = true;
    live_ -= reserved;
    pending_ -= reserved;
    starting_ -= reserved;
    return errors::fail(t.error());
  }

  const int workers_;
  const Stages& stages_;
  const ThreadStarter& start_;
  std::mutex mu_;
  std::condition_variable ended_, tick_;
  int next_ = 1;      // the next worker to run
  int live_ = 0;      // threads started or about to be, not yet ended
  int pending_ = 0;   // of those, the ones not yet running workers
  int starting_ = 0;  // of those, the ones not yet kept in threads_ (nor given up)
  int blocked_ = 0;   // of those, the ones inside a Blocking scope
  int threadsStarted_ = 0;
  uint64_t events_ = 0;     // Blocking scopes entered and left
  bool exhausted_ = false;  // a thread could not be had: no more are tried
  const uint64_t shortages_ = processShortages();
  bool ending_ = false;
  std::vector<std::jthread> threads_;
};

errors::Result<int> runOnDemand(int workers, const Stages& stages, const ThreadStarter& start) {
  auto gate = std::make_shared<Gate>();
  std::jthread producer;
  OnDemand pool(workers, stages, start);  // joins its threads before the producer is
  auto p = start([gate, &stages] {
    if (gate->pass()) stages.produce();
  });
  if (!p) return cannotStart(*gate, p.error());
  producer = std::move(*p);
  if (auto first = pool.startFirst(gate); !first) return cannotStart(*gate, first.error());
  if (workers > 1) pool.startMonitor();  // one worker has no one to add
  gate->open(true);
  stages.aggregate();
  return workers;
}

}  // namespace

errors::Result<int> runPool(int workers, const Stages& stages, const ThreadStarter& start) {
  if (stages.waiting && workers > 0) return runOnDemand(workers, stages, start);
  return runAllAtOnce(workers, stages, start);
}

}  // namespace chan
