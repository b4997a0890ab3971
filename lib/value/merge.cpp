#include "value/merge.h"

#include "value/format.h"
#include "value/limits.h"

namespace value {
namespace {

void mergeInto(Value& dst, const Value& src, NestingPath& path);

// Maps stored into dst are copied: later merges change dst's maps in place and
// must not reach into the source they came from.
Value copyMaps(const Value& v, NestingPath& path) {
  if (v.kind() == Kind::Map) {
    NestingStep step(path, v, "merge");
    Map m;
    for (auto& [k, x] : v.map()) m.emplace(k, copyMaps(x, path));
    return Value::FromMap(std::move(m), v.goType());
  }
  if (v.kind() == Kind::AnyMap) {
    NestingStep step(path, v, "merge");
    AnyMap m;
    m.reserve(v.anyMap().size());
    for (auto& [k, x] : v.anyMap().entries()) m.set(k, copyMaps(x, path));
    return Value::FromAnyMap(std::move(m));
  }
  return v;
}

// The rule for one entry; `slot` is dst's entry or null when it has none.
template <class Store>
void mergeEntry(Value* slot, const Value& v, Store store, NestingPath& path) {
  if (v.isNil()) return;
  if (v.isAnyMapKind()) {
    if (!slot) {
      store(copyMaps(v, path));
    } else if (slot->isAnyMapKind()) {
      NestingStep step(path, v, "merge");
      mergeInto(*slot, v, path);
    }
    return;  // a map never replaces a value of another kind
  }
  if (slot)
    *slot = v;
  else
    store(v);
}

// Both are maps, of either kind.
void mergeInto(Value& dst, const Value& src, NestingPath& path) {
  auto each = [&](const Value& key, const Value& v) {
    if (dst.kind() == Kind::Map) {
      std::string k = key.isString() ? key.asString() : toString(key);
      Map& m = dst.map();
      auto it = m.find(k);
      mergeEntry(
          it == m.end() ? nullptr : &it->second, v, [&](const Value& x) { m.emplace(k, x); }, path);
    } else {
      AnyMap& m = dst.anyMap();
      mergeEntry(
          m.find(key), v, [&](const Value& x) { m.set(key, x); }, path);
    }
  };
  if (src.kind() == Kind::Map) {
    for (auto& [k, v] : src.map()) each(Value::String(k), v);
  } else {
    for (auto& [k, v] : src.anyMap().entries()) each(k, v);
  }
}

}  // namespace

void mergeOverride(Map& dst, const Map& src) {
  NestingPath path;
  for (auto& [k, v] : src) {
    auto it = dst.find(k);
    mergeEntry(
        it == dst.end() ? nullptr : &it->second, v, [&](const Value& x) { dst.emplace(k, x); },
        path);
  }
}

}  // namespace value
