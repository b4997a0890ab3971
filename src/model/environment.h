// The selected environment: its name and merged values.
#pragma once

#include <optional>
#include <string>

#include "value/value.h"

namespace model {

struct Environment {
  std::string Name;
  /// The merged values (a map[string]interface {}), shared, never copied.
  /// Unset for EmptyEnvironment, which has no values map at all.
  std::optional<value::Value> Values;
};

/// The environment that environment values files see while they are rendered.
inline const Environment EmptyEnvironment{};

/// The record templates see as .Environment (fields Name and Values).
value::Value toValue(const Environment& env);

}  // namespace model
