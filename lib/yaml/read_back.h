// A deep copy of a value in the shape a YAML round trip gives it.
#pragma once

#include <optional>
#include <string_view>

#include "value/value.h"

namespace yaml {

/// `v` as toYaml followed by reading the text back (nested in a document)
/// would give it: mappings become AnyMaps in the writer's key order, lists
/// []interface {}, integers Go int. The copy shares no list or map with `v`.
/// Nullopt when only a real round trip can tell (whole or float32 floats,
/// records, times, texts with "\r" or Unicode line breaks, invalid UTF-8).
std::optional<value::Value> readBackCopy(const value::Value& v);

/// True when readBackCopy(v) gives a copy: the same test without copying.
bool readsBackAlike(const value::Value& v);

/// True when a text comes back from writing and reading it as it was: valid
/// UTF-8 without "\r" or a Unicode line break.
bool textReadsBack(std::string_view s);

}  // namespace yaml
