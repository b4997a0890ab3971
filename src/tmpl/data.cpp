/*
 * Converts model objects to template values and pairs them in a record with a Go-style type name.
 * Both builders share one helper and differ in that name and in the second field, which is either
 * a plain namespace text or the converted release.
 */
#include "tmpl/data.h"

#include "model/decode.h"

namespace tmpl {

namespace {

using value::GoType;
using value::Value;

Value record(std::string type, std::vector<std::pair<std::string, Value>> fields) {
  value::Record r;
  r.typeName = std::move(type);
  r.fields = std::move(fields);
  return Value::FromRecord(std::move(r));
}

}  // namespace

Value EnvironmentTemplateData(const model::Environment& env, const std::string& ns) {
  return record("state.EnvironmentTemplateData",
                {{"Environment", model::toValue(env)}, {"Namespace", Value::String(ns)}});
}

Value ReleaseTemplateData(const model::Environment& env, const model::ReleaseSpec& release) {
  return record("state.ReleaseTemplateData",
                {{"Environment", model::toValue(env)}, {"Release", model::toValue(release)}});
}

}  // namespace tmpl
