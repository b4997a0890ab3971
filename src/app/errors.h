// Error kinds of the application driver.
#pragma once

#include <string>
#include <vector>

#include "errors/error.h"

namespace app {

/// No state file of the run had a release to act on.
struct NoMatchingQuaydeckError : errors::Kind {
  NoMatchingQuaydeckError(std::vector<std::string> s, std::string e)
      : selectors(std::move(s)), env(std::move(e)) {}
  std::vector<std::string> selectors;
  std::string env;
};

errors::Error NewNoMatchingQuaydeckError(const std::vector<std::string>& selectors,
                                         const std::string& env);

}  // namespace app
