#include "chan/pool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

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

}  // namespace

errors::Result<int> runPool(int workers, const Stages& stages, const ThreadStarter& start) {
  auto gate = std::make_shared<Gate>();
  int count = 0;
  std::vector<std::jthread> threads;  // joined on every way out
  threads.reserve(static_cast<size_t>(std::max(workers, 0)) +
                  1);  // no push may fail once a thread runs
  auto cancel = [&](const errors::Error& reason) -> errors::Result<int> {
    gate->open(false);
    return errors::fail(errors::Errorf("cannot start a worker thread: {}", reason));
  };

  auto producer = start([gate, &stages] {
    if (gate->pass()) stages.produce();
  });
  if (!producer) return cancel(producer.error());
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
  if (workers > 0 && count == 0) return cancel(shortfall.error());
  // At a thread or process limit, half of what was had goes back: the work
  // starts child processes, which need room under the same limit.
  if (!shortfall) count = std::max(1, count / 2);
  gate->open(true);  // count is read by the workers only from here on; the surplus ends at once
  stages.aggregate();
  return count;
}

}  // namespace chan
