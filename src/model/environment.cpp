#include "model/environment.h"

namespace model {

value::Value toValue(const Environment& env) {
  // An environment without values reads like Go's nil map: empty, and every
  // key is missing.
  value::Value values = env.Values ? *env.Values : value::Value::NewMap();
  value::Record r;
  r.typeName = "environment.Environment";
  r.fields = {{"Name", value::Value::String(env.Name)}, {"Values", values}};
  return value::Value::FromRecord(std::move(r));
}

}  // namespace model
