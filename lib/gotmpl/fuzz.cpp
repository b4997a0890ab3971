/*
 * Runs one arbitrary byte string through the template engine: the bytes are parsed as a template
 * and, if that succeeds, executed over fixed data with a small table of functions. The data and
 * the table are built on first use and shared by later calls, while the template and its output
 * are new each time. A parse or execution error is an ordinary outcome, returned as the status.
 */
#include "gotmpl/template.h"

namespace gotmpl {

namespace {

using value::Value;

const Value& fuzzData() {
  static const Value data = [] {
    // Mixed key types, a string and an int, need an AnyMap.
    value::AnyMap nested;
    nested.set(Value::String("k"), Value::String("v"));
    nested.set(Value::Int(1), Value::Bool(true));
    value::Map top;
    top["a"] = Value::Int(1);
    top["s"] = Value::String("str");
    top["f"] = Value::Float(2.5);
    top["l"] = Value::FromList({Value::Int(1), Value::String("x"), Value()});
    top["m"] = Value::FromAnyMap(std::move(nested));
    top["n"] = Value();
    value::Record rec;
    rec.typeName = "fuzz.Record";
    rec.fields = {{"Name", Value::String("rec")}, {"Labels", Value::NewMap(value::GoType::String)}};
    top["r"] = Value::FromRecord(std::move(rec));
    return Value::FromMap(std::move(top));
  }();
  return data;
}

// Typed functions, so that argument conversion is exercised too.
const FuncMap& fuzzFuncs() {
  // The fail entry turns its argument into an error, which exercises the path for failing calls.
  static const FuncMap funcs = {
      {"upper",
       {{Param::String}, std::nullopt, [](auto a) -> errors::Result<Value> { return a[0]; }}},
      {"add",
       {{Param::Int64, Param::Int64},
        std::nullopt,
        [](auto a) -> errors::Result<Value> { return Value::Int64(a[0].asInt() + a[1].asInt()); }}},
      {"list",
       {{},
        Param::Any,
        [](auto a) -> errors::Result<Value> {
          return Value::FromList({a.begin(), a.end()});
        }}},
      {"keys",
       {{Param::Map},
        std::nullopt,
        [](auto) -> errors::Result<Value> { return Value::NewList(); }}},
      {"fail",
       {{Param::String},
        std::nullopt,
        [](auto a) -> errors::Result<Value> { return errors::fail(a[0].asString()); }}},
  };
  return funcs;
}

}  // namespace

errors::Status fuzzOne(std::string_view bytes) {
  Template t("stringTemplate");
  // The first byte also picks the missing-key mode, so inputs can reach both; it stays part of the
  // template text.
  t.funcs({&fuzzFuncs()})
      .missingKey(!bytes.empty() && bytes[0] == 'z' ? MissingKey::Zero : MissingKey::Error);
  if (auto st = t.parse(bytes); !st) return st;
  std::string out;
  return t.execute(out, &fuzzData());
}

}  // namespace gotmpl
