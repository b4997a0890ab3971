// Lexer and parser of the template engine over a state-file-like template.
#include <benchmark/benchmark.h>

#include <string>

#include "funcs/funcs.h"
#include "gotmpl/lexer.h"
#include "gotmpl/template.h"
#include "workload_text.h"

namespace {

// Joins n copies of the template into one text; running with 1 and 50 copies shows whether the
// cost per byte stays flat as the input grows.
std::string repeated(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += bench::kStateTemplate;
  return s;
}

void BM_Lex(benchmark::State& state) {
  const std::string text = repeated(int(state.range(0)));
  for (auto _ : state) {
    // A lexer is used up by one pass over the text, so each iteration starts a new one.
    gotmpl::Lexer lx(text);
    size_t tokens = 0;
    for (gotmpl::Token t = lx.next(); t.type != gotmpl::Tok::EOF_ && t.type != gotmpl::Tok::Error;
         t = lx.next())
      ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  // One iteration covers the whole text, so the total is iterations times its size.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Lex)->Arg(1)->Arg(50);

void BM_Parse(benchmark::State& state) {
  const std::string text = repeated(int(state.range(0)));
  for (auto _ : state) {
    // Creating the template and registering both function tables belong to the timed work here,
    // since each parse starts from a new template.
    gotmpl::Template t("stringTemplate");
    t.funcs({&bench::toolFuncs(), &funcs::library()});
    auto st = t.parse(text);
    if (!st) state.SkipWithError(st.error().message().c_str());
    // Looking the template up by its constructor name gives the optimizer barrier a result that
    // depends on the parse.
    benchmark::DoNotOptimize(t.lookup("stringTemplate"));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Parse)->Arg(1)->Arg(50);

// A small field template, as release fields are rendered one by one.
void BM_ParseSmall(benchmark::State& state) {
  // For so short a text the setup weighs more than in BM_Parse, as it is repeated for each field.
  for (auto _ : state) {
    gotmpl::Template t("stringTemplate");
    t.funcs({&bench::toolFuncs(), &funcs::library()});
    auto st = t.parse("{{ .Environment.Values.repo }}/app-{{ .Release.Name }}");
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_ParseSmall);

}  // namespace
