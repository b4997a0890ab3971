#include "tmpl/get_or_nil.h"

#include <fmt/format.h>

#include "value/format.h"

namespace tmpl {

namespace {

std::unexpected<errors::Error> noValue(std::string msg) {
  return std::unexpected(errors::WithKind<noValueError>(msg, msg));
}

// Only exported (upper-case) fields are reachable from templates.
bool reachable(std::string_view field) {
  return !field.empty() && field[0] >= 'A' && field[0] <= 'Z';
}

}  // namespace

errors::Result<value::Value> get(std::string_view path, const value::Value& v) {
  if (path.empty()) return v;
  size_t dot = path.find('.');
  std::string_view key = path.substr(0, dot);
  std::string_view rest = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  const value::Value* found = nullptr;
  // Only the two map types of YAML data qualify: a map[string]string is "anything else".
  if (v.kind() == value::Kind::Map && v.goType() == value::GoType::Interface) {
    auto it = v.map().find(key);
    if (it != v.map().end()) found = &it->second;
    if (!found)
      return noValue(fmt::format("no value exist for key \"{}\" in {}", key, value::toString(v)));
  } else if (v.kind() == value::Kind::AnyMap) {
    found = v.anyMap().findText(key);
    if (!found)
      return noValue(fmt::format("no value exist for key \"{}\" in {}", key, value::toString(v)));
  } else if (v.kind() == value::Kind::Time || (v.kind() == value::Kind::Record &&
                                               !v.record().pointer && !v.record().fields.empty())) {
    // A time is a struct too, with no field that templates can reach.
    if (v.kind() == value::Kind::Record && reachable(key)) found = v.record().field(key);
    if (!found)
      return noValue(fmt::format("no field named \"{}\" exist in {}", key, value::toString(v)));
  } else {
    return noValue(
        fmt::format("unexpected type({}) of value for key \"{}\": it must be either "
                    "map[string]interface{{}} or any struct",
                    v.typeName(), key));
  }
  return get(rest, *found);
}

errors::Result<value::Value> getOrNil(std::string_view path, const value::Value& v) {
  auto r = get(path, v);
  // An error of another kind would be passed on unchanged.
  if (!r && errors::errorAs<noValueError>(r.error())) return value::Value();
  return r;
}

}  // namespace tmpl
