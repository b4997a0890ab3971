// The order in which maps with keys of any scalar kind are printed and written:
// keys of one kind sort by value; kinds sort in a fixed order (bool, float,
// int, uint, text, then the rest).
#pragma once

#include <utility>
#include <vector>

#include "value/value.h"

namespace value {

/// True when map key `a` sorts before `b` in Go's printing order.
bool keyLess(const Value& a, const Value& b);

/// The entries of `m` in printing order.
std::vector<const std::pair<Value, Value>*> sortedEntries(const AnyMap& m);

}  // namespace value
