// The deep copy of a release: nothing is shared with the original, and inline
// values come back as they would after writing the release as YAML and
// reading it again.
#include <fmt/format.h>

#include "state/release_templates.h"
#include "value/format.h"

namespace state {

namespace {

// A scalar key as the text a YAML round trip into a text-keyed map leaves.
std::string keyText(const value::Value& k) {
  return k.isString() ? k.asString() : value::toString(k);
}

value::Value cloneScalar(const value::Value& v) {
  using value::Kind;
  using value::Value;
  switch (v.kind()) {
    case Kind::Int:
      return Value::Int(v.asInt());
    case Kind::Uint:
      // What does not fit an int reads back as uint64.
      return v.asUint() <= static_cast<uint64_t>(INT64_MAX)
                 ? Value::Int(static_cast<int64_t>(v.asUint()))
                 : Value::Uint(v.asUint(), value::GoType::Uint64);
    case Kind::Float:
      return Value::Float(v.asFloat());
    default:
      // nil, bool, text, records and times are immutable: sharing is copying.
      return v;
  }
}

}  // namespace

value::Value cloneAsYaml(const value::Value& v, bool top) {
  using value::Kind;
  using value::Value;
  switch (v.kind()) {
    case Kind::List: {
      value::List items;
      for (const auto& e : v.list()) items.push_back(cloneAsYaml(e, false));
      return Value::FromList(std::move(items));
    }
    case Kind::Map:
    case Kind::AnyMap: {
      if (top) {
        value::Map m;
        if (v.kind() == Kind::Map)
          for (const auto& [k, e] : v.map()) m[k] = cloneAsYaml(e, false);
        else
          for (const auto& [k, e] : v.anyMap().entries) m[keyText(k)] = cloneAsYaml(e, false);
        return Value::FromMap(std::move(m));
      }
      value::AnyMap m;
      if (v.kind() == Kind::Map)
        for (const auto& [k, e] : v.map()) m.set(Value::String(k), cloneAsYaml(e, false));
      else
        for (const auto& [k, e] : v.anyMap().entries) m.set(cloneScalar(k), cloneAsYaml(e, false));
      return Value::FromAnyMap(std::move(m));
    }
    default:
      return cloneScalar(v);
  }
}

errors::Result<ReleaseSpec> Clone(const ReleaseSpec& r) {
  // Strings, optionals, standard maps and vectors of records copy deeply by
  // value; only the values entries hold shared containers.
  ReleaseSpec c = r;
  for (auto& entry : c.Values) entry = cloneAsYaml(entry);
  c.generatedValues = std::make_shared<GeneratedFiles>();
  return c;
}

}  // namespace state
