// Defaults, emptiness (also of several values), type inspection, deep
// equality and deliberate failure.
#include "funcs/support.h"

namespace funcs {

void registerDefaults(gotmpl::FuncMap& m) {
  defVariadic(m, "default", {P::Any}, P::Any, [](Args a) -> Result {
    // The fallback comes first and the tested value second; with no second argument the fallback
    // is returned, and further arguments are ignored.
    if (a.size() < 2 || isEmpty(a[1])) return a[0];
    return a[1];
  });
  def(m, "empty", {P::Any}, [](Args a) -> Result { return Value::Bool(isEmpty(a[0])); });
  defVariadic(m, "coalesce", {}, P::Any, [](Args a) -> Result {
    for (const Value& v : a)
      if (!isEmpty(v)) return v;
    // With no arguments, or when all are empty, the result is a default-constructed Value and not
    // an error.
    return Value();
  });
  // The condition comes last, so a template can pipe it in, as a pipeline supplies the final
  // argument.
  def(m, "ternary", {P::Any, P::Any, P::Bool},
      [](Args a) -> Result { return a[2].asBool() ? a[0] : a[1]; });
  def(m, "typeOf", {P::Any}, [](Args a) -> Result { return Value::String(a[0].typeName()); });
  def(m, "typeIs", {P::String, P::Any},
      [](Args a) -> Result { return Value::Bool(a[0].asString() == a[1].typeName()); });
  def(m, "typeIsLike", {P::String, P::Any}, [](Args a) -> Result {
    const std::string& want = a[0].asString();
    std::string t = a[1].typeName();
    // A pointer also matches its base name: asking for "T" accepts both "T" and "*T", while asking
    // for "*T" does not accept "T".
    return Value::Bool(want == t || "*" + want == t);
  });
  def(m, "kindOf", {P::Any},
      [](Args a) -> Result { return Value::String(std::string(a[0].kindName())); });
  def(m, "kindIs", {P::String, P::Any},
      [](Args a) -> Result { return Value::Bool(a[0].asString() == a[1].kindName()); });
  def(m, "deepEqual", {P::Any, P::Any},
      [](Args a) -> Result { return Value::Bool(deepEqual(a[0], a[1])); });
  // Stops at the first empty value. With no arguments this is true, whereas "any" is false.
  defVariadic(m, "all", {}, P::Any, [](Args a) -> Result {
    for (const Value& v : a)
      if (isEmpty(v)) return Value::Bool(false);
    return Value::Bool(true);
  });
  defVariadic(m, "any", {}, P::Any, [](Args a) -> Result {
    for (const Value& v : a)
      if (!isEmpty(v)) return Value::Bool(true);
    return Value::Bool(false);
  });
  // Turns the template's own message into the error result of the call.
  def(m, "fail", {P::String}, [](Args a) -> Result { return failWith(a[0].asString()); });
}

}  // namespace funcs
