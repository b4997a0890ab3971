// Looking values up by dotted paths ("db.host") through maps and records.
#pragma once

#include <string>
#include <string_view>

#include "errors/error.h"
#include "value/value.h"

namespace tmpl {

/// The "not found" kind of `get`: a missing key or field, or a value that
/// cannot be stepped into. `getOrNil` turns it into nil.
struct noValueError : errors::Kind {
  explicit noValueError(std::string m) : msg(std::move(m)) {}
  std::string msg;
};

/// The value at `path` inside `v`; an empty path gives `v` itself.
errors::Result<value::Value> get(std::string_view path, const value::Value& v);
/// As get, but nil when something on the path is absent.
errors::Result<value::Value> getOrNil(std::string_view path, const value::Value& v);

}  // namespace tmpl
