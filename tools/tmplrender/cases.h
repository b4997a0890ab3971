// Template cases as the reference renderer reads them, and their results.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "value/value.h"

namespace tmplrender {

struct Case {
  std::string name;
  std::string tmpl;
  value::Value data;    // plain data: a map with text keys at the top
  value::Value values;  // kind env: the environment's values (nil: none)
  std::string envName;
  std::string ns;
  std::string kind;        // "" or "env"
  std::string missingKey;  // "zero" means the lenient first pass
  std::string basePath;
};

struct Outcome {
  std::string name;
  std::string output;
  std::string error;
  bool failed = false;
};

/// The cases of a YAML list.
errors::Result<std::vector<Case>> readCases(std::string_view yaml);
/// Renders one case with the project's engine and full function table.
Outcome render(const Case& c);
/// {"name":…,"output":…,"error":…,"failed":…} with "error" omitted when empty.
std::string toJsonLine(const Outcome& o);

}  // namespace tmplrender
