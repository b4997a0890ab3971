// YAML reader (documents, values, strict decoding input) and writer.
#include <benchmark/benchmark.h>

#include <string>

#include "workload_text.h"
#include "yaml/read_back.h"
#include "yaml/yaml.h"

namespace {

// The text is generated before the loop, so formatting it costs nothing in the result. The parsed
// documents go out of scope at the end of each iteration, so freeing them is timed along with
// reading.
void BM_ReadDocuments(benchmark::State& state) {
  const std::string text = bench::stateFileYaml(int(state.range(0)));
  for (auto _ : state) {
    auto docs = yaml::parseDocuments(text);
    if (!docs) return state.SkipWithError(docs.error().message().c_str());
    benchmark::DoNotOptimize(docs);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadDocuments)->Arg(2000);

// Reads a single nested document through fromYaml, where BM_ReadDocuments goes through
// parseDocuments on a list of releases.
void BM_ReadValues(benchmark::State& state) {
  const std::string text = bench::environmentYaml(int(state.range(0)));
  for (auto _ : state) {
    auto v = yaml::fromYaml(text);
    if (!v) return state.SkipWithError(v.error().message().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadValues)->Arg(200);

// The value is parsed once, outside the timing. Throughput counts the text written, which need not
// be as long as the text read, so the sizes are summed from the outputs.
void BM_Write(benchmark::State& state) {
  auto v = yaml::fromYaml(bench::environmentYaml(int(state.range(0))));
  if (!v) return state.SkipWithError("read failed");
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = yaml::toYaml(*v);
    if (!text) return state.SkipWithError(text.error().message().c_str());
    bytes += text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_Write)->Arg(200);

// Cloning values: the shortcut against the round trip it stands for.
void BM_CopyByRoundTrip(benchmark::State& state) {
  // Both copy benchmarks start from the same 200-service value, so their times compare directly;
  // this one writes and parses a full text per copy.
  auto v = yaml::fromYaml(bench::environmentYaml(int(state.range(0))));
  if (!v) return state.SkipWithError("read failed");
  for (auto _ : state) {
    auto back = yaml::fromYaml(*yaml::toYaml(*v));
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_CopyByRoundTrip)->Arg(200);

// Produces the copy with readBackCopy alone, without a text in between at this level.
void BM_CopyReadBack(benchmark::State& state) {
  auto v = yaml::fromYaml(bench::environmentYaml(int(state.range(0))));
  if (!v) return state.SkipWithError("read failed");
  for (auto _ : state) benchmark::DoNotOptimize(yaml::readBackCopy(*v));
}
BENCHMARK(BM_CopyReadBack)->Arg(200);

}  // namespace
