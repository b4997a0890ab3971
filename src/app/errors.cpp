/*
 * Builds the error for a run without a matching release; the selectors and environment go into the
 * text and also into the error kind, where callers can read them without parsing.
 */
#include "app/errors.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace app {

errors::Error NewNoMatchingQuaydeckError(const std::vector<std::string>& selectors,
                                         const std::string& env) {
  return errors::WithKind<NoMatchingQuaydeckError>(
      fmt::format("err: no releases found that matches specified selector({}) and "
                  "environment({}), in any quaydeck",
                  fmt::join(selectors, ", "), env),
      selectors, env);
}

}  // namespace app
