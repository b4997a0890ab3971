// tmplrender: reads a YAML list of template cases on standard input, renders
// each with the project's engine and function table, and writes one JSON
// result per line, in the reference renderer's format.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "cases.h"

int main() {
  std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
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
  return 0;
}
