// The writer's direct path: values made only of containers and short, plain
// ASCII scalars are written straight to text, as the emitter would lay them
// out, without the event machinery. Anything else is left to the emitter.
#pragma once

#include <optional>
#include <string>

#include "errors/error.h"
#include "value/value.h"

namespace yaml {

/// `v` as toYaml writes it, or nothing when `v` holds a scalar, a key or a
/// shape that only the emitter lays out (quoting, folding, blocks, records...).
std::optional<std::string> writeDirect(const value::Value& v);

/// toYaml through the emitter alone (the direct path's reference).
errors::Result<std::string> writeThroughEmitter(const value::Value& v);

}  // namespace yaml
