// JSON encoding of template values, byte-compatible with what chart authors
// get from toJson: sorted keys, HTML-safe escapes, shortest float forms.
#pragma once

#include <string>

#include "errors/error.h"
#include "value/value.h"

namespace funcs {

/// Compact JSON, or an error for values JSON cannot hold (maps with
/// non-text keys, NaN, infinities).
errors::Result<std::string> toJson(const value::Value& v);
/// JSON indented by two spaces per level.
errors::Result<std::string> toPrettyJson(const value::Value& v);

}  // namespace funcs
