// What a scalar's text means: YAML 1.1 resolution as Helm's YAML library reads
// it (yes/no/on/off booleans, 0x/0o/0b/leading-zero integers, '_' separators,
// .inf/.nan floats).
#pragma once

#include <cstdint>
#include <string_view>

#include "value/value.h"

namespace yaml {

inline constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

enum class Resolved : uint8_t { Null, Bool, Int, Uint, Float, Str, Timestamp };

struct Scalar {
  Resolved kind = Resolved::Str;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
};

/// Resolves the text of a plain, untagged scalar.
Scalar resolvePlain(std::string_view text);

/// The resolved scalar as a value: ints are Go int, big ones uint64, floats float64.
value::Value scalarValue(const Scalar& s, std::string_view text);

/// Short tag name as messages show it: "!!int", "!!str", "!!seq" ...
std::string_view shortTagName(Resolved r);

/// True for texts like "1:20" that older readers take as base-60 numbers.
bool isBase60Float(std::string_view text);

/// "!!int" for "tag:yaml.org,2002:int"; other tags unchanged.
std::string shortTag(std::string_view tag);

}  // namespace yaml
