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
  /// Decrypted secrets files are merged into Values: what is rendered over
  /// them is kept out of the logs.
  bool HoldsSecrets = false;
};

/// The environment that environment values files see while they are rendered.
inline const Environment EmptyEnvironment{};

/// The record templates see as .Environment (fields Name and Values). Without
/// values, Values is a nil map: it reads as empty and takes no entries.
value::Value toValue(const Environment& env);

/// `env` with a copy of its values that shares nothing with the original.
/// Renderings that run side by side (values files, hooks) each get one, so
/// what a template changes in .Environment.Values stays in that rendering.
Environment isolated(const Environment& env);

}  // namespace model
