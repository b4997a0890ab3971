// The template engine's executor: ranges, field chains, pipelines and the
// function library over environment values.
#include <benchmark/benchmark.h>

#include <string>

#include "funcs/funcs.h"
#include "gotmpl/template.h"
#include "workload_text.h"

namespace {

// Returns null when the text does not parse, which run turns into a skipped benchmark. With
// MissingKey::Error a field name absent from the generated data fails the execution, so a wrong
// path is reported instead of being timed.
std::unique_ptr<gotmpl::Template> parsed(const char* text) {
  auto t = std::make_unique<gotmpl::Template>("stringTemplate");
  t->funcs({&bench::toolFuncs(), &funcs::library()}).missingKey(gotmpl::MissingKey::Error);
  if (!t->parse(text)) return nullptr;
  return t;
}

// Data and template are built once before the loop, so only execution is timed.
void run(benchmark::State& state, const char* text) {
  const value::Value data = bench::environmentData(int(state.range(0)));
  auto t = parsed(text);
  if (!t) return state.SkipWithError("parse failed");
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    auto st = t->execute(out, &data);
    if (!st) return state.SkipWithError(st.error().message().c_str());
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  // The sum already covers every iteration, so it is not multiplied by the iteration count.
  state.SetBytesProcessed(int64_t(bytes));
}

void BM_ExecuteStateTemplate(benchmark::State& state) { run(state, bench::kStateTemplate); }
BENCHMARK(BM_ExecuteStateTemplate)->Arg(200);

// Range moves the dot to the current service as well, so .enabled and $v.port read the same map.
// Service 0 renders as 8000team-0false.
void BM_ExecuteFieldChains(benchmark::State& state) {
  run(state,
      "{{ range $k, $v := .Environment.Values.services }}{{ $v.port }}{{ $v.owner }}"
      "{{ .enabled }}{{ end }}");
}
BENCHMARK(BM_ExecuteFieldChains)->Arg(200);

// With 200 services there are 100 features. The first, feature-0, becomes FEATURE-0, then FEATUR,
// then "FEATUR" in quotes, and printf adds feature-0-3.
void BM_ExecutePipelines(benchmark::State& state) {
  run(state,
      "{{ range .Environment.Values.features }}{{ . | upper | trunc 6 | quote }}"
      "{{ printf \"%s-%d\" . 3 }}{{ end }}");
}
BENCHMARK(BM_ExecutePipelines)->Arg(200);

void BM_ExecuteToYaml(benchmark::State& state) {
  run(state, "{{ toYaml .Environment.Values | indent 4 }}");
}
BENCHMARK(BM_ExecuteToYaml)->Arg(200);

}  // namespace
