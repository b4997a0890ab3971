#include "tmpl/chart_funcs.h"

namespace tmpl {

namespace {

using gotmpl::Param;
using value::Value;
using Args = std::span<const Value>;
using Result = errors::Result<Value>;

Result asText(errors::Result<std::string> r) {
  if (!r) return std::unexpected(r.error());
  return Value::String(std::move(*r));
}

}  // namespace

const gotmpl::FuncMap& chartFuncs() {
  static const gotmpl::FuncMap table = [] {
    gotmpl::FuncMap m;
    // The output of a named template as text, so that it can be piped on.
    m["include"] = gotmpl::Func{
        {Param::String, Param::Any}, std::nullopt, nullptr, [](gotmpl::CallContext& ctx, Args a) {
          return asText(ctx.executeTemplate(a[0].asString(), a[1]));
        }};
    // A text (often a value) rendered as a template of the calling set.
    m["tpl"] = gotmpl::Func{
        {Param::String, Param::Any}, std::nullopt, nullptr, [](gotmpl::CallContext& ctx, Args a) {
          return asText(ctx.executeText(a[0].asString(), a[1]));
        }};
    m["required"] = gotmpl::Func{{Param::String, Param::Any}, std::nullopt, [](Args a) -> Result {
                                   const Value& v = a[1];
                                   if (v.isNil() || (v.isString() && v.asString().empty()))
                                     return errors::fail(a[0].asString());
                                   return v;
                                 }};
    return m;
  }();
  return table;
}

}  // namespace tmpl
