// A self-contained mutation fuzzer for compilers without libFuzzer: seeds are
// the templates of the conformance case files, mutated by splicing in syntax
// fragments, random bytes, deletions and duplications. Each input runs through
// gotmpl::fuzzOne; build it with sanitizers so that a fault stops the run.
//   g++ -std=c++23 -O1 -g -fsanitize=address,undefined -Ilib -Isrc \
//     lib/gotmpl/fuzz/mutate_main.cpp lib/gotmpl/*.cpp lib/value/*.cpp (no *_test.cpp) -lfmt
//   ./a.out SECONDS SEED tests/conformance/engine/*.yaml
// Inputs slower than a second are printed, so that a hang can be reproduced.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gotmpl/template.h"

namespace {

std::vector<std::string> seedsFrom(const char* path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  std::vector<std::string> out;
  static const std::regex re(R"re(template: "((?:[^"\\]|\\.)*)")re");
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
    std::string s = (*it)[1];
    std::string u;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        char c = s[++i];
        u += c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        u += s[i];
      }
    }
    out.push_back(u);
  }
  return out;
}

const char* kFragments[] = {
    "{{",
    "}}",
    "{{- ",
    " -}}",
    "{{/*",
    "*/}}",
    "(",
    ")",
    "|",
    " ",
    "\n",
    "$x",
    "$",
    ":=",
    "=",
    ",",
    ".",
    ".a",
    ".m.k",
    ".l",
    "range ",
    "if ",
    "else ",
    "end",
    "with ",
    "define \"t\"",
    "template \"t\" .",
    "block \"b\" .",
    "break",
    "continue",
    "\"",
    "`",
    "'",
    "\\",
    "0x",
    "1e",
    "_",
    "-",
    "+",
    "index . 1",
    "len .",
    "printf \"%v\" ",
    "and ",
    "or ",
    "not ",
    "eq ",
    "lt ",
    "nil",
    "true",
    "upper ",
    "add 1 2",
    "list 1 2",
    "fail \"x\"",
    "\xff",
    "\xc3",
    "\xe2\x80\xa8",
    "é",
    "{{ template \"t\" }}",
    "{{ define \"t\" }}{{ template \"t\" . }}{{ end }}",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SECONDS SEED CASES.yaml...\n", argv[0]);
    return 2;
  }
  double seconds = std::stod(argv[1]);
  std::mt19937_64 rng(std::stoull(argv[2]));
  std::vector<std::string> seeds;
  for (int i = 3; i < argc; ++i)
    for (auto& s : seedsFrom(argv[i])) seeds.push_back(std::move(s));
  if (seeds.empty()) seeds.push_back("{{ . }}");
  auto pick = [&](size_t n) { return size_t(rng() % (n ? n : 1)); };
  auto start = std::chrono::steady_clock::now();
  uint64_t runs = 0, failures = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
         seconds) {
    std::string s = seeds[pick(seeds.size())];
    int steps = 1 + int(pick(6));
    for (int k = 0; k < steps; ++k) {
      size_t at = pick(s.size() + 1);
      switch (pick(5)) {
        case 0:
          s.insert(at, kFragments[pick(std::size(kFragments))]);
          break;
        case 1:
          s.insert(at, 1, char(rng()));
          break;
        case 2:
          s.erase(at, pick(8));
          break;
        case 3:
          s.insert(at, s.substr(at, pick(32)));
          break;
        case 4:
          s.insert(at, seeds[pick(seeds.size())]);
          break;
      }
    }
    if (s.size() > 8192) s.resize(8192);
    auto t0 = std::chrono::steady_clock::now();
    if (!gotmpl::fuzzOne(s)) ++failures;
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (took > 1.0) std::printf("slow input (%.1fs): %s\n", took, s.c_str());
    ++runs;
    if (pick(20) == 0) seeds.push_back(s);  // keep some mutants as new seeds
  }
  std::printf("%llu runs, %llu ended in a template error, none crashed\n", (unsigned long long)runs,
              (unsigned long long)failures);
  return 0;
}
