// JSON encoding of template values, byte-compatible with what chart authors
// get from toJson: sorted keys, HTML-safe escapes, shortest float forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "value/value.h"

namespace funcs {

/// Compact JSON, or an error for values JSON cannot hold (maps with
/// non-text keys, NaN, infinities).
errors::Result<std::string> toJson(const value::Value& v);
/// JSON indented by two spaces per level.
errors::Result<std::string> toPrettyJson(const value::Value& v);
/// As toJson, with <, > and & written as they are.
errors::Result<std::string> toRawJson(const value::Value& v);

/// A decoded JSON text: objects become map[string]interface {}, numbers
/// float64. On a syntax error the value is nil; a number beyond the float
/// range decodes as nil and is reported while the rest is still decoded.
struct JsonDecoded {
  value::Value value;
  std::optional<std::string> error;
};
JsonDecoded fromJson(std::string_view text);

}  // namespace funcs
