// "did you mean" hints for keys that name no field of their record.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace model {

/// The one key of `known` that `key` is a likely misspelling of (an edit or
/// two away, a swap of neighbours counting as one), or empty when none or
/// several are equally close.
std::string closestKey(std::string_view key, std::span<const std::string> known);

/// `err` with a line `did you mean "KEY"?` after each of its lines "field X
/// not found in type T" for which a key of record T is close to X; the
/// error itself when no line gets a hint.
errors::Error withKeyHints(errors::Error err);

}  // namespace model
