// Deep merge of values maps, later over earlier, as environment values files
// combine: nested maps merge key by key, everything else is replaced whole.
#pragma once

#include "value/value.h"

namespace value {

/// Merges `src` into `dst`, key by key and recursively for nested maps of either kind:
/// a null in `src` is ignored; a map goes in where `dst` has no entry, merges into a map,
/// and leaves any other value of `dst` in place; every other value (lists included) replaces.
/// Throws LimitError for maps nested deeper than kMaxNesting.
void mergeOverride(Map& dst, const Map& src);

}  // namespace value
