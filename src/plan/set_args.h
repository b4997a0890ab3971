// --set arguments read the way Helm reads them, so that the ones holding a
// secret can reach Helm in a values file instead of its argument list, with
// the same types and the same effect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "value/value.h"

namespace state {

/// One NAME=VALUE piece of a --set argument.
struct SetPiece {
  /// The keys of NAME, outermost first ("a.b" is {"a", "b"}); for a name
  /// that reaches into a list, the keys before its first index.
  std::vector<std::string> path;
  /// NAME holds a list index ("hosts[0].name").
  bool indexed = false;
  /// As --set types it: true, false, null (any case), whole numbers that fit
  /// 64 bits without a leading zero, {a,b} lists of such; a text otherwise.
  value::Value value;
};

/// The comma-separated pieces of a --set argument (backslash escapes
/// undone), or Helm's reason to refuse it.
errors::Result<std::vector<SetPiece>> readSetArgument(std::string_view arg);

/// Sets `piece` in `values` as --set sets it over what is there: the maps on
/// its way are kept or made, anything else on its way is replaced. Not for
/// indexed pieces.
void setPiece(value::Map& values, const SetPiece& piece);

/// Whether one piece's path is the other's or begins with it: then the
/// order of the two decides what Helm gets.
bool overlaps(const SetPiece& a, const SetPiece& b);

/// `v` as it goes into a values file so that Helm reads what --set gave: a
/// whole number of a million or more stays text, since Helm reads numbers in
/// values files as floating point and would print it as 1.2e+06 (or round
/// it); lists and maps element by element.
value::Value asValuesFileValue(const value::Value& v);

}  // namespace state
