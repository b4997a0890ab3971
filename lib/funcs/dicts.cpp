// Dictionary functions over map[string]interface {}. Maps are shared by
// reference, so set, unset and merge change their first argument in place.
#include "funcs/support.h"

namespace funcs {

namespace {

// A nil map argument (Go's nil map) reads as empty.
const value::Map& mapOf(const Value& v) {
  static const value::Map empty;
  return v.isNil() ? empty : v.map();
}

bool mergeInto(const Value& dst, const Value& src, errors::Error& err);

// Copies what `dst` lacks (or holds only an empty value for) from `src`,
// descending into maps present on both sides.
void mergeEntry(Value& d, const Value& s, errors::Error& err) {
  if (d.isAnyMapKind() && s.isAnyMapKind()) {
    mergeInto(d, s, err);
    return;
  }
  if (isEmpty(d)) d = s;
}

bool mergeInto(const Value& dst, const Value& src, errors::Error& err) {
  if (dst.kind() == value::Kind::Map && src.kind() == value::Kind::AnyMap) {
    if (src.anyMap().size() == 0) return true;
    err = errors::Error("reflect.Value.MapIndex: value of type interface {} is not assignable to type string");
    return false;
  }
  auto visit = [&](const std::string& key, const Value& s) {
    if (dst.kind() == value::Kind::Map) {
      auto [it, inserted] = dst.map().try_emplace(key, s);
      if (!inserted) mergeEntry(it->second, s, err);
    } else if (Value* d = dst.anyMap().findText(key)) {
      mergeEntry(*d, s, err);
    } else {
      dst.anyMap().set(Value::String(key), s);
    }
  };
  if (src.kind() == value::Kind::Map) {
    for (const auto& [k, v] : src.map()) visit(k, v);
  } else {
    for (const auto& [k, v] : src.anyMap().entries()) {
      if (dst.kind() == value::Kind::AnyMap && !k.isString()) {
        if (Value* d = dst.anyMap().find(k)) mergeEntry(*d, v, err);
        else dst.anyMap().set(k, v);
      } else if (k.isString()) {
        visit(k.asString(), v);
      }
    }
  }
  return err.message().empty();
}

value::Map selectKeys(const Value& d, Args keys, bool keep) {
  value::Map out;
  for (const auto& [k, v] : mapOf(d)) {
    bool listed = false;
    for (const Value& key : keys) listed = listed || key.asString() == k;
    if (listed == keep) out.emplace(k, v);
  }
  return out;
}

}  // namespace

void registerDicts(gotmpl::FuncMap& m) {
  defVariadic(m, "dict", {}, P::Any, [](Args a) -> Result {
    value::Map out;
    for (size_t i = 0; i < a.size(); i += 2)
      out[strval(a[i])] = i + 1 < a.size() ? a[i + 1] : Value::String("");
    return Value::FromMap(std::move(out));
  });
  def(m, "set", {P::Map, P::String, P::Any}, [](Args a) -> Result {
    if (a[0].isNil() || a[0].isNilMap()) return failWith("assignment to entry in nil map");
    a[0].map()[a[1].asString()] = a[2];
    return a[0];
  });
  def(m, "unset", {P::Map, P::String}, [](Args a) -> Result {
    // A nil map comes back as an empty map of the parameter's type.
    if (a[0].isNil()) return Value::NewMap();
    a[0].map().erase(a[1].asString());
    return a[0];
  });
  def(m, "hasKey", {P::Map, P::String},
      [](Args a) -> Result { return Value::Bool(mapOf(a[0]).contains(a[1].asString())); });
  defVariadic(m, "pluck", {P::String}, P::Map, [](Args a) -> Result {
    value::List out;
    for (const Value& d : a.subspan(1)) {
      const auto& mp = mapOf(d);
      if (auto it = mp.find(a[0].asString()); it != mp.end()) out.push_back(it->second);
    }
    return Value::FromList(std::move(out));
  });
  defVariadic(m, "keys", {}, P::Map, [](Args a) -> Result {
    std::vector<std::string> out;
    for (const Value& d : a)
      for (const auto& kv : mapOf(d)) out.push_back(kv.first);
    return stringList(out);
  });
  defVariadic(m, "pick", {P::Map}, P::String,
              [](Args a) -> Result { return Value::FromMap(selectKeys(a[0], a.subspan(1), true)); });
  defVariadic(m, "omit", {P::Map}, P::String,
              [](Args a) -> Result { return Value::FromMap(selectKeys(a[0], a.subspan(1), false)); });
  defVariadic(m, "merge", {P::Map}, P::Map, [](Args a) -> Result {
    // A nil destination merges into a fresh map.
    Value dst = a[0].isNil() ? Value::NewMap() : a[0];
    for (const Value& src : a.subspan(1)) {
      if (src.isNil()) continue;
      errors::Error err;
      if (!mergeInto(dst, src, err)) return std::unexpected(err);
    }
    return dst;
  });
}

}  // namespace funcs
