// Work with an order: nodes 0..n-1, each waiting for the nodes it needs.
// Checks for cycles, closes a set of nodes over what they need, and runs the
// nodes on the worker pool, each as soon as everything it needs succeeded.
#pragma once

#include <functional>
#include <vector>

#include "chan/pool.h"
#include "errors/error.h"

namespace chan {

/// needs[i]: the nodes that node i waits for (each below needs.size()).
struct Dag {
  std::vector<std::vector<int>> needs;
};

/// A cycle of needs as its nodes in order, beginning with its lowest node and
/// repeating it at the end ({2, 5, 2}: 2 needs 5, 5 needs 2); empty when the
/// graph has none.
std::vector<int> findCycle(const Dag& g);

/// `from` and every node it needs, directly or not, in ascending order.
std::vector<int> withNeeds(const Dag& g, const std::vector<int>& from);

/// The same nodes with every edge turned round: a node waits for the nodes
/// that need it (the order of taking things apart).
Dag reversed(const Dag& g);

struct DagStages {
  /// Runs a node on a worker; false: it failed.
  std::function<bool(int node)> work;
  /// A node that will not run because `failed`, which it needs directly or
  /// not, failed. Called once per such node, on the worker that ran `failed`.
  std::function<void(int node, int failed)> skip;
  /// In the calling thread, as with runPool.
  std::function<void()> aggregate;
  /// When set, told on each worker as it begins (true) and ends (false),
  /// with its id and the worker count as runPool gives them.
  std::function<void(int id, int count, bool begins)> worker = nullptr;
  /// The workers start on demand, as runPool's do when told what waits.
  bool onDemand = false;
};

/// Runs every node on up to `workers` workers of runPool: a node is handed
/// out as soon as every node it needs has succeeded, nodes that are ready at
/// the same time in the order they became ready (ascending among the nodes
/// that need nothing). Each node is either worked or skipped, exactly once.
/// Returns runPool's worker count; fails, with nothing run, on a cycle or
/// when runPool cannot start.
errors::Result<int> runDag(const Dag& g, int workers, const DagStages& stages,
                           const ThreadStarter& start = startThread);

}  // namespace chan
