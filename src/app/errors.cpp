/*
 * Builds the driver's typed errors, whose kinds callers recover with errorAs, as clean does to
 * skip a ShownError.
 */
#include "app/errors.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "helmexec/logger.h"

namespace app {

errors::Error NewNoMatchingQuaydeckError(const std::vector<std::string>& selectors,
                                         const std::string& env) {
  return errors::WithKind<NoMatchingQuaydeckError>(
      fmt::format("err: no releases found that matches specified selector({}) and "
                  "environment({}), in any quaydeck",
                  fmt::join(selectors, ", "), env),
      selectors, env);
}

// The message is logged here and the error's own text stays empty, so only the code travels up.
errors::Error NewShownError(const host::Clock& clock, std::string_view msg, int code) {
  helmexec::stdLog(clock, msg);
  return errors::WithKind<ShownError>("", code);
}

}  // namespace app
