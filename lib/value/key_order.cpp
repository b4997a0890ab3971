/*
 * Orders map keys of mixed kinds for printing. keyLess compares rank first, then Go type, and
 * looks at values only when both agree; sortedEntries sorts pointers to a map's entries with it
 * and leaves the map itself untouched.
 */
#include "value/key_order.h"

#include <algorithm>
#include <cmath>

namespace value {
namespace {

int rank(const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      return 0;
    case Kind::Bool:
      return 1;
    case Kind::Float:
      return 2;
    case Kind::Int:
      return 3;
    case Kind::String:
      return 4;  // before uint64 keys, where Go's ordering of key types puts them
    case Kind::Uint:
      return 5;
    default:
      return 6;
  }
}

}  // namespace

bool keyLess(const Value& a, const Value& b) {
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb;
  // Keys of one kind but different Go types are grouped by type, whatever their values.
  if (a.goType() != b.goType()) return a.goType() < b.goType();
  switch (a.kind()) {
    case Kind::Bool:
      return !a.asBool() && b.asBool();
    case Kind::Float: {
      double x = a.asFloat(), y = b.asFloat();
      if (std::isnan(x)) return !std::isnan(y);  // NaN first, as Go sorts them
      return x < y;
    }
    case Kind::Int:
      return a.asInt() < b.asInt();
    case Kind::Uint:
      return a.asUint() < b.asUint();
    case Kind::String:
      return a.asString() < b.asString();
    default:
      return false;
  }
}

// The pointers refer to the map's own entries, so they hold only while the map lives unchanged.
// Ties, such as two NaN keys, keep their stored order.
std::vector<const std::pair<Value, Value>*> sortedEntries(const AnyMap& m) {
  std::vector<const std::pair<Value, Value>*> out;
  out.reserve(m.size());
  for (auto& e : m.entries()) out.push_back(&e);
  std::stable_sort(out.begin(), out.end(),
                   [](auto* x, auto* y) { return keyLess(x->first, y->first); });
  return out;
}

}  // namespace value
