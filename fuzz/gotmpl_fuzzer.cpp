// The template engine on its own: any text parses and executes over a small
// fixed data set with the built-ins and a few typed functions, or fails with
// an error. Unlike template_fuzzer it links only the engine and its values, so
// a fault found here is the engine's, and typed parameters exercise argument
// conversion. A leading 'z' selects missingkey=zero.
#include <string>

#include "gotmpl/template.h"
#include "input.h"

namespace {

using value::Value;

const Value& sampleData() {
  static const Value data = [] {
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

// One function per kind of parameter list: fixed typed, variadic, map, failing.
const gotmpl::FuncMap& typedFuncs() {
  using gotmpl::Param;
  static const gotmpl::FuncMap funcs = {
      {"upper",
       {{Param::String},
        std::nullopt,
        [](auto a) -> errors::Result<Value> {
          std::string s = a[0].asString();
          for (char& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
          return Value::String(std::move(s));
        }}},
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
      {"isMap",
       {{Param::Map},
        std::nullopt,
        [](auto) -> errors::Result<Value> { return Value::Bool(true); }}},
      {"fail",
       {{Param::String},
        std::nullopt,
        [](auto a) -> errors::Result<Value> { return errors::fail(a[0].asString()); }}},
  };
  return funcs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::asText(data, size);
  gotmpl::Template t("stringTemplate");
  t.funcs({&typedFuncs()})
      .missingKey(!text.empty() && text[0] == 'z' ? gotmpl::MissingKey::Zero
                                                  : gotmpl::MissingKey::Error);
  if (!t.parse(text)) return 0;
  std::string out;
  (void)t.execute(out, &sampleData());
  return 0;
}
