// Dictionary functions over map[string]interface {}. Maps are shared by
// reference, so set, unset and the merges change their first argument in place.
#include "funcs/support.h"
#include "value/limits.h"

namespace funcs {

namespace {

// A nil map argument (Go's nil map) reads as empty.
const value::Map& mapOf(const Value& v) {
  static const value::Map empty;
  return v.isNil() ? empty : v.map();
}

// The maps being merged into each other; a value that contains itself or
// nests too deeply ends the merge with an error.
struct MergeState {
  bool overwrite;
  errors::Error err;
  value::NestingPath path = {};
};

bool mergeInto(const Value& dst, const Value& src, MergeState& st);

// Copies what `dst` lacks (or holds only an empty value for) from `src`,
// descending into maps present on both sides. Overwriting, every value of
// `src` replaces the one of `dst`, except that a map never replaces a value
// that is not empty.
void mergeEntry(Value& d, const Value& s, MergeState& st) {
  if (d.isAnyMapKind() && s.isAnyMapKind()) {
    if (!st.err.message().empty()) return;
    if (!st.path.enter(s)) {
      st.err = errors::Error(st.path.fault("merge"));
      return;
    }
    mergeInto(d, s, st);
    st.path.leave();
    return;
  }
  if (isEmpty(d) || (st.overwrite && !s.isAnyMapKind())) d = s;
}

// Without overwriting, a nil entry of `src` carries nothing: it neither fills
// an empty entry of `dst` nor adds its key.
bool skipsNil(const Value& s, bool overwrite) { return !overwrite && s.isNil(); }

bool mergeInto(const Value& dst, const Value& src, MergeState& st) {
  bool overwrite = st.overwrite;
  if (dst.kind() == value::Kind::Map && src.kind() == value::Kind::AnyMap) {
    if (src.anyMap().size() == 0) return true;
    st.err = errors::Error(
        "reflect.Value.MapIndex: value of type interface {} is not assignable to type string");
    return false;
  }
  auto visit = [&](const std::string& key, const Value& s) {
    if (skipsNil(s, overwrite)) return;
    if (dst.kind() == value::Kind::Map) {
      auto [it, inserted] = dst.map().try_emplace(key, s);
      if (!inserted) mergeEntry(it->second, s, st);
    } else if (Value* d = dst.anyMap().findText(key)) {
      mergeEntry(*d, s, st);
    } else {
      dst.anyMap().set(Value::String(key), s);
    }
  };
  if (src.kind() == value::Kind::Map) {
    for (const auto& [k, v] : src.map()) visit(k, v);
  } else {
    for (const auto& [k, v] : src.anyMap().entries()) {
      if (dst.kind() == value::Kind::AnyMap && !k.isString()) {
        if (skipsNil(v, overwrite)) continue;
        if (Value* d = dst.anyMap().find(k))
          mergeEntry(*d, v, st);
        else
          dst.anyMap().set(k, v);
      } else if (k.isString()) {
        visit(k.asString(), v);
      }
    }
  }
  return st.err.message().empty();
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

Result merge(Args a, bool overwrite) {
  // A nil destination merges into a fresh map.
  Value dst = a[0].isNil() ? Value::NewMap() : a[0];
  for (const Value& src : a.subspan(1)) {
    if (src.isNil()) continue;
    MergeState st{overwrite, {}};
    if (!mergeInto(dst, src, st)) return std::unexpected(st.err);
  }
  return dst;
}

// Failures of dig name the Go types the way an interface conversion does.
std::unexpected<errors::Error> notA(const Value& v, const char* want) {
  return failWith(std::string("interface conversion: interface {} is ") +
                  (v.isNil() ? "nil" : v.typeName()) + ", not " + want);
}

bool isPlainMap(const Value& v) {
  return v.kind() == value::Kind::Map && v.goType() == value::GoType::Interface;
}

// dig KEY... DEFAULT MAP: the value at the path of keys, or DEFAULT when a key is absent.
Result dig(Args a) {
  if (a.size() < 3) return failWith("dig needs at least three arguments");
  const Value& top = a.back();
  if (!isPlainMap(top)) return notA(top, "map[string]interface {}");
  const Value& fallback = a[a.size() - 2];
  Args keys = a.first(a.size() - 2);
  for (const Value& k : keys)
    if (!k.isString()) return notA(k, "string");
  Value cur = top;
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto& mp = mapOf(cur);
    auto it = mp.find(keys[i].asString());
    if (it == mp.end()) return fallback;
    if (i + 1 == keys.size()) return it->second;
    if (!isPlainMap(it->second)) return notA(it->second, "map[string]interface {}");
    cur = it->second;
  }
  return fallback;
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
  defVariadic(m, "pick", {P::Map}, P::String, [](Args a) -> Result {
    return Value::FromMap(selectKeys(a[0], a.subspan(1), true));
  });
  defVariadic(m, "omit", {P::Map}, P::String, [](Args a) -> Result {
    return Value::FromMap(selectKeys(a[0], a.subspan(1), false));
  });
  for (const char* name : {"merge", "mustMerge"})
    defVariadic(m, name, {P::Map}, P::Map, [](Args a) { return merge(a, false); });
  for (const char* name : {"mergeOverwrite", "mustMergeOverwrite"})
    defVariadic(m, name, {P::Map}, P::Map, [](Args a) { return merge(a, true); });
  def(m, "values", {P::Map}, [](Args a) -> Result {
    value::List out;
    for (const auto& kv : mapOf(a[0])) out.push_back(kv.second);
    return Value::FromList(std::move(out));
  });
  for (const char* name : {"deepCopy", "mustDeepCopy"})
    def(m, name, {P::Any}, [](Args a) -> Result {
      if (a[0].isNil()) return failWith("reflect: call of reflect.Value.Type on zero Value");
      return value::unsharedCopy(a[0]);
    });
  defVariadic(m, "dig", {}, P::Any, dig);
}

}  // namespace funcs
