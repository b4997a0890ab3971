/*
 * Runs a dependency graph on the worker pool and answers questions about its shape. runDag refuses
 * a cyclic graph first, then has the workers loop over one shared Schedule: next() hands out a
 * ready node, and done() records its result and readies or skips what depends on it. Node numbers
 * index the vectors unchecked, so each must be below needs.size().
 */
#include "chan/dag.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace chan {

namespace {

// Inverts the edges: needs {{}, {0}, {0, 1}} gives {{1, 2}, {2}, {}}. A need listed twice yields
// two entries, which matches the constructor's count of needs.size(), so such a node still counts
// down to zero.
std::vector<std::vector<int>> dependentsOf(const Dag& g) {
  std::vector<std::vector<int>> out(g.needs.size());
  for (size_t i = 0; i < g.needs.size(); ++i)
    for (int n : g.needs[i]) out[static_cast<size_t>(n)].push_back(static_cast<int>(i));
  return out;
}

// The hand-out of ready nodes, shared by the workers under one lock.
class Schedule {
 public:
  explicit Schedule(const Dag& g) : dependents_(dependentsOf(g)), waiting_(g.needs.size()) {
    const size_t n = g.needs.size();
    skipped_.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
      waiting_[i] = static_cast<int>(g.needs[i].size());
      if (waiting_[i] == 0) ready_.push_back(static_cast<int>(i));
    }
    left_ = n;
  }

  // Whether a node is ready and no worker has taken it yet.
  bool anyReady() {
    std::lock_guard lock(mu_);
    return !ready_.empty();
  }

  // The next node to run, or -1 once every node ran or was skipped.
  int next() {
    std::unique_lock lock(mu_);
    // An empty queue alone is no reason to stop, since a node still running may ready others. Only
    // left_ == 0 ends the wait, and on a cyclic graph that would never come.
    changed_.wait(lock, [&] { return !ready_.empty() || left_ == 0; });
    if (ready_.empty()) return -1;
    int node = ready_.front();
    ready_.pop_front();
    return node;
  }

  // Records the end of `node`; returns the nodes skipped because it failed.
  std::vector<int> done(int node, bool ok) {
    std::vector<int> skipped;
    std::lock_guard lock(mu_);
    // Counts `node` itself, failed or not; the nodes skipped because of it are taken off below.
    --left_;
    if (ok) {
      for (int d : dependents_[static_cast<size_t>(node)])
        if (--waiting_[static_cast<size_t>(d)] == 0) {
          ready_.push_back(d);
          changed_.notify_one();
        }
    } else {
      // A failed node never counts down its dependents, so none of them is
      // ready or running; each is skipped once, even when reached twice.
      std::vector<int> todo = dependents_[static_cast<size_t>(node)];
      while (!todo.empty()) {
        int d = todo.back();
        todo.pop_back();
        // The marks outlast this call, so a node behind two failures is reported only for the
        // first one recorded.
        if (skipped_[static_cast<size_t>(d)]) continue;
        skipped_[static_cast<size_t>(d)] = true;
        skipped.push_back(d);
        for (int dd : dependents_[static_cast<size_t>(d)]) todo.push_back(dd);
      }
      std::sort(skipped.begin(), skipped.end());
      left_ -= skipped.size();
    }
    // Every waiting worker has to wake and get -1, so waking one would not do.
    if (left_ == 0) changed_.notify_all();
    return skipped;
  }

 private:
  const std::vector<std::vector<int>> dependents_;
  // For each node, the needs that have not succeeded yet; it becomes ready on reaching zero.
  std::vector<int> waiting_;
  std::vector<bool> skipped_;
  std::deque<int> ready_;
  size_t left_ = 0;
  std::mutex mu_;
  std::condition_variable changed_;
};

}  // namespace

std::vector<int> findCycle(const Dag& g) {
  const size_t n = g.needs.size();
  // Open nodes lie on the current path, so meeting one again closes a cycle. Closed nodes are
  // fully explored without finding one and need no second visit.
  enum Mark : char { Fresh, Open, Closed };
  std::vector<Mark> mark(n, Fresh);
  std::vector<int> path;  // the open nodes, in the order they were entered
  // Iterative depth-first search: a long chain must not exhaust the stack.
  std::vector<std::pair<int, size_t>> stack;
  for (size_t root = 0; root < n; ++root) {
    if (mark[root] != Fresh) continue;
    stack.push_back({static_cast<int>(root), 0});
    mark[root] = Open;
    path.push_back(static_cast<int>(root));
    while (!stack.empty()) {
      // A reference into `stack`, so edge++ advances the stored position. The push below may move
      // the elements, so neither name may be used after it.
      auto& [node, edge] = stack.back();
      const auto& needs = g.needs[static_cast<size_t>(node)];
      if (edge == needs.size()) {
        mark[static_cast<size_t>(node)] = Closed;
        path.pop_back();
        stack.pop_back();
        continue;
      }
      int next = needs[edge++];
      if (mark[static_cast<size_t>(next)] == Open) {
        // The path may lead into the cycle from outside: with 0 needing 5, 5 needing 2 and 2
        // needing 5, it is {0, 5, 2}. The slice from 5 is {5, 2}, rotated {2, 5}, and closed {2,
        // 5, 2}.
        std::vector<int> cycle(std::find(path.begin(), path.end(), next), path.end());
        std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
        cycle.push_back(cycle.front());
        return cycle;
      }
      if (mark[static_cast<size_t>(next)] == Fresh) {
        mark[static_cast<size_t>(next)] = Open;
        path.push_back(next);
        stack.push_back({next, 0});
      }
    }
  }
  return {};
}

std::vector<int> withNeeds(const Dag& g, const std::vector<int>& from) {
  std::vector<bool> seen(g.needs.size(), false);
  std::vector<int> todo = from;
  while (!todo.empty()) {
    int node = todo.back();
    todo.pop_back();
    if (seen[static_cast<size_t>(node)]) continue;
    seen[static_cast<size_t>(node)] = true;
    for (int n : g.needs[static_cast<size_t>(node)]) todo.push_back(n);
  }
  // Reading the marks in index order gives ascending output without duplicates, whatever the order
  // in `from`.
  std::vector<int> out;
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i]) out.push_back(static_cast<int>(i));
  return out;
}

Dag reversed(const Dag& g) { return {dependentsOf(g)}; }

errors::Result<int> runDag(const Dag& g, int workers, const DagStages& stages,
                           const ThreadStarter& start) {
  if (auto cycle = findCycle(g); !cycle.empty())
    return errors::fail(errors::New("the graph has a cycle"));
  // The stages below refer to this local; runPool joins its threads before it returns, so it
  // outlives their use.
  Schedule schedule(g);
  Stages pool{
      .produce = [] {},
      .work =
          [&](int id, int count) {
            if (stages.worker) stages.worker(id, count, true);
            for (int node = schedule.next(); node >= 0; node = schedule.next()) {
              bool ok = stages.work(node);
              // done() has released the lock by now, so skip may run on several workers at once,
              // for different nodes.
              for (int s : schedule.done(node, ok)) stages.skip(s, node);
            }
            if (stages.worker) stages.worker(id, count, false);
          },
      .aggregate = stages.aggregate,
  };
  // Setting `waiting` is what makes runPool choose its on-demand way, so it stays unset otherwise.
  if (stages.onDemand) pool.waiting = [&] { return schedule.anyReady(); };
  return runPool(workers, pool, start);
}

}  // namespace chan
