/*
 * Turns an environment into the record templates read, and copies one so that renderings do not
 * share values.
 */
#include "model/environment.h"

namespace model {

value::Value toValue(const Environment& env) {
  value::Value values = env.Values ? *env.Values : value::Value::NilMap();
  value::Record r;
  r.typeName = "environment.Environment";
  r.fields = {{"Name", value::Value::String(env.Name)}, {"Values", values}};
  return value::Value::FromRecord(std::move(r));
}

Environment isolated(const Environment& env) {
  Environment out{env.Name, std::nullopt};
  // Unset values stay unset, so toValue still gives a nil map.
  if (env.Values) out.Values = value::unsharedCopy(*env.Values);
  return out;
}

}  // namespace model
