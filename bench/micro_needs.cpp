// Releases with needs: checking the references of a state file and running
// the graph, for a chain (each release needs the one before) and a fan-out
// (every release needs the first). The per-release cost must stay flat as the
// state grows; the plain pool over the same releases is the baseline.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "chan/channel.h"
#include "chan/dag.h"
#include "chan/pool.h"
#include "selection/needs.h"

namespace {

enum Shape { Chain, FanOut };

std::vector<model::ReleaseSpec> releases(int n, Shape shape) {
  std::vector<model::ReleaseSpec> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& r = out[static_cast<size_t>(i)];
    r.Name = "release-" + std::to_string(i);
    r.Namespace = "ns-" + std::to_string(i % 7);
    if (i > 0)
      r.Needs = {shape == Chain ? out[static_cast<size_t>(i - 1)].Name
                                : out[0].Namespace + "/" + out[0].Name};
  }
  return out;
}

void BM_CheckNeeds(benchmark::State& state, Shape shape) {
  const auto rs = releases(int(state.range(0)), shape);
  for (auto _ : state) {
    auto ok = state::CheckNeeds(rs);
    if (!ok) return state.SkipWithError(ok.error().message().c_str());
    benchmark::DoNotOptimize(state::needsGraph(rs));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_CheckNeeds, chain, Chain)->RangeMultiplier(2)->Range(250, 2000)->Complexity();
BENCHMARK_CAPTURE(BM_CheckNeeds, fan_out, FanOut)
    ->RangeMultiplier(2)
    ->Range(250, 2000)
    ->Complexity();

void BM_RunNeeds(benchmark::State& state, Shape shape) {
  const chan::Dag g = state::needsGraph(releases(int(state.range(0)), shape));
  for (auto _ : state) {
    std::atomic<int> ran = 0;
    auto ok = chan::runDag(
        g, 4,
        {.work = [&](int) { return ++ran, true; }, .skip = [](int, int) {}, .aggregate = [] {}});
    if (!ok || ran != int(g.needs.size())) return state.SkipWithError("not every node ran");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(BM_RunNeeds, chain, Chain)
    ->RangeMultiplier(2)
    ->Range(250, 2000)
    ->Complexity()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RunNeeds, fan_out, FanOut)
    ->RangeMultiplier(2)
    ->Range(250, 2000)
    ->Complexity()
    ->UseRealTime();

// The same number of items through the plain pool, as releases without needs go.
void BM_RunPlainPool(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    chan::Channel<int> jobs(static_cast<size_t>(n)), done(static_cast<size_t>(n));
    auto ok = chan::runPool(4, {.produce =
                                    [&] {
                                      for (int i = 0; i < n; ++i) jobs.send(i);
                                      jobs.close();
                                    },
                                .work =
                                    [&](int, int) {
                                      while (auto j = jobs.receive()) done.send(*j);
                                    },
                                .aggregate =
                                    [&] {
                                      for (int i = 0; i < n; ++i) (void)done.receive();
                                    }});
    if (!ok) return state.SkipWithError("pool failed");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RunPlainPool)->RangeMultiplier(2)->Range(250, 2000)->Complexity()->UseRealTime();

}  // namespace
