// Shared plumbing of the function library: registration helpers and the loose
// conversions the library applies to its interface{} arguments (strings to
// numbers, nil to zero, anything to text).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "gotmpl/func.h"
#include "value/value.h"

namespace funcs {

using value::Value;
using Args = std::span<const Value>;
using Result = errors::Result<Value>;
using P = gotmpl::Param;
using Body = std::function<Result(Args)>;

/// Registers `name` with fixed parameters `params`.
void def(gotmpl::FuncMap& m, const std::string& name, std::initializer_list<P> params, Body body);
/// Registers `name` with fixed parameters and a variadic tail of kind `tail`.
void defVariadic(gotmpl::FuncMap& m, const std::string& name, std::initializer_list<P> params,
                 P tail, Body body);

/// An error text as a failed result.
inline std::unexpected<errors::Error> failWith(std::string msg) {
  return errors::fail(std::move(msg));
}
/// The message of a nil dereference inside a library function.
std::unexpected<errors::Error> nilPointer();

/// Integer of `v` as the library's loose conversion gives it (bad text: 0).
int64_t toInt64(const Value& v);
/// Float of `v` as the library's loose conversion gives it (bad text: 0).
double toFloat64(const Value& v);
/// Go's strconv.ParseInt(s, 0, 64).
std::optional<int64_t> parseGoInt(std::string_view s);
/// Go's strconv.ParseFloat(s, 64).
std::optional<double> parseGoFloat(std::string_view s);

/// The text of any value: texts (and []byte) as they are, everything else in %v form.
std::string strval(const Value& v);
/// Texts of a value's elements (nil elements dropped); a non-list gives its own text.
std::vector<std::string> strslice(const Value& v);
/// Converts texts to a []string value.
Value stringList(const std::vector<std::string>& items);

/// Go's reflect.DeepEqual over template values.
bool deepEqual(const Value& a, const Value& b);
/// Emptiness as the library's `empty` sees it (zero values and empty containers).
bool isEmpty(const Value& v);

/// Names of the Go kinds of `v` as "Cannot ... on type %s" messages print them.
std::string kindForMessage(const Value& v);

// One registration function per group of the library.
void registerDates(gotmpl::FuncMap& m);
void registerStrings(gotmpl::FuncMap& m);
void registerTextFormat(gotmpl::FuncMap& m);
void registerRandom(gotmpl::FuncMap& m);
void registerRegex(gotmpl::FuncMap& m);
void registerConversions(gotmpl::FuncMap& m);
void registerArithmetic(gotmpl::FuncMap& m);
void registerDefaults(gotmpl::FuncMap& m);
void registerLists(gotmpl::FuncMap& m);
void registerDicts(gotmpl::FuncMap& m);
void registerEnvPaths(gotmpl::FuncMap& m);
void registerEncodings(gotmpl::FuncMap& m);
void registerCrypto(gotmpl::FuncMap& m);
void registerCerts(gotmpl::FuncMap& m);
void registerSemver(gotmpl::FuncMap& m);
void registerUrls(gotmpl::FuncMap& m);
void registerNetwork(gotmpl::FuncMap& m);

}  // namespace funcs
