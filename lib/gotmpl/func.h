// Functions callable from templates.
//
// A function declares the Go kinds of its parameters; the engine converts each
// argument to that kind before the call, failing as Go's template engine does
// ("wrong type for value; expected string; got int" ...). A function returns a
// value or an error; the engine reports the error as "error calling NAME: MSG".
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "errors/error.h"
#include "value/value.h"

namespace gotmpl {

enum class Param : uint8_t {
  Any,         // interface {}: anything, nil included
  String,      // string
  Int,         // int
  Int64,       // int64
  Float64,     // float64
  Bool,        // bool
  List,        // []interface {}
  StringList,  // []string
  Map,         // map[string]interface {}
  Time,        // time.Time
};

struct Func {
  std::vector<Param> params;      // fixed parameters, in order
  std::optional<Param> variadic;  // element kind of a trailing ...T, if any
  /// Called with the converted arguments (fixed ones, then the variadic ones).
  std::function<errors::Result<value::Value>(std::span<const value::Value> args)> call;
};

using FuncMap = std::unordered_map<std::string, Func>;

}  // namespace gotmpl
