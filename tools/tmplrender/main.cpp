// tmplrender: reads a YAML list of template cases on standard input, renders
// each with the project's engine and function table, and writes one JSON
// result per line, in the reference renderer's format.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cases.h"

int main() {
  std::string in;
  char buf[1 << 16];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) in.append(buf, n);
  auto cases = tmplrender::readCases(in);
  if (!cases) {
    std::fprintf(stderr, "bad case file: %s\n", cases.error().message().c_str());
    return 1;
  }
  std::string out;
  for (const auto& c : *cases) {
    out += tmplrender::toJsonLine(tmplrender::render(c));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The cases' data goes with the process: taking it apart value by value
  // cost as much as a tenth of a large batch.
  std::fflush(stdout);
  std::_Exit(std::ferror(stdout) ? 1 : 0);
}
