// Error kinds of the application driver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "host/clock/clock.h"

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

/// A failure that ends the run with `code` and whose message was already
/// written where the operator reads it (a command-line option clashing with
/// the state file): it passes up unchanged and shows nothing more.
struct ShownError : errors::Kind {
  explicit ShownError(int c) : code(c) {}
  int code;
};

/// Writes `msg` as a standard-log line and returns the ShownError for it.
errors::Error NewShownError(const host::Clock& clock, std::string_view msg, int code = 1);

}  // namespace app
