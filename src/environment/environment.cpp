#include "environment/environment.h"

namespace environment {

value::Value toValue(const Environment& env) {
  // An environment without values reads like Go's nil map: empty, and every
  // key is missing.
  value::Value values = env.Values ? *env.Values : value::Value::NewMap();
  return value::Value::FromRecord(
      {"environment.Environment", {{"Name", value::Value::String(env.Name)}, {"Values", values}}});
}

}  // namespace environment
