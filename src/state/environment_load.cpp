// Placeholder until environments are loaded from their values files: only
// "default" exists, without values.
#include <fmt/format.h>

#include "state/state.h"

namespace state {

errors::Result<environment::Environment> loadEnv(const HelmState&, const std::string& name,
                                                 const ReadFileFn&) {
  if (name == "default") return environment::Environment{name, value::Value::NewMap()};
  return errors::fail(errors::WithKind<UndefinedEnvError>(
      fmt::format("environment \"{}\" is not defined", name),
      fmt::format("environment \"{}\" is not defined", name)));
}

}  // namespace state
