// The order in which the writer puts mapping keys: numbers (and booleans) by
// value, then null, then texts in "natural" order, where runs of digits
// compare as numbers ("a2" before "a10") and letters after other characters.
#pragma once

#include <string_view>

#include "value/value.h"

namespace yaml {

/// True when text key `a` is written before `b`.
bool textKeyLess(std::string_view a, std::string_view b);
/// True when key `a` (any scalar) is written before `b`.
bool keyLess(const value::Value& a, const value::Value& b);

}  // namespace yaml
