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
#include <string_view>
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
  Uint32,      // uint32
  Float64,     // float64
  Bool,        // bool
  List,        // []interface {}
  StringList,  // []string
  Map,         // map[string]interface {}
  Time,        // time.Time
};

/// What a function may ask of the rendering that calls it: the templates and
/// the function tables of the template set it runs in.
class CallContext {
 public:
  /// Runs the template `name` of the set with `data` as its "." and "$";
  /// returns its output. An unknown name fails with "template: no template
  /// %q associated with template %q" (the name, the set's first template).
  virtual errors::Result<std::string> executeTemplate(std::string_view name,
                                                      const value::Value& data) = 0;
  /// Parses `text` as a template of its own that sees the set's templates and
  /// function tables, runs it with `data`; returns its output. Positions in
  /// errors are positions inside `text`.
  virtual errors::Result<std::string> executeText(std::string_view text,
                                                  const value::Value& data) = 0;

 protected:
  ~CallContext() = default;
};

struct Func {
  std::vector<Param> params;      // fixed parameters, in order
  std::optional<Param> variadic;  // element kind of a trailing ...T, if any
  /// Called with the converted arguments (fixed ones, then the variadic ones).
  std::function<errors::Result<value::Value>(std::span<const value::Value> args)> call;
  /// Set instead of `call` by a function that needs the calling rendering.
  std::function<errors::Result<value::Value>(CallContext& ctx, std::span<const value::Value> args)>
      callWith = {};
};

using FuncMap = std::unordered_map<std::string, Func>;

/// A parameter of a method: one of the kinds above, or, when `type` is set, a
/// value of exactly that Go type ("*semver.Version", "[]uint8") or nil.
struct MethodParam {
  Param param = Param::Any;
  std::string_view type = {};
};

/// A method of a record type, as a template calls it on a record
/// (`(semver "1.2.3").Compare (semver "1.3.0")`).
struct Method {
  std::vector<MethodParam> params;
  /// Callable only on a record held by reference (Go's pointer receiver).
  bool pointerReceiver = false;
  /// The result is Go's error: nil prints as <nil>, a failure as its message.
  bool errorResult = false;
  std::function<errors::Result<value::Value>(const value::Value& self,
                                             std::span<const value::Value> args)>
      call;
};

using MethodTable = std::unordered_map<std::string, Method>;

/// Sets the methods of the record type `typeName` ("semver.Version", no "*"),
/// replacing earlier ones. Safe to call from any thread.
void registerMethods(const std::string& typeName, MethodTable methods);
/// The method `name` of the record type `typeName`, or null.
const Method* findMethod(std::string_view typeName, std::string_view name);

}  // namespace gotmpl
