#include "tmpl/data.h"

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

Value strings(const std::vector<std::string>& v) {
  value::List l;
  l.reserve(v.size());
  for (const auto& s : v) l.push_back(Value::String(s));
  return Value::FromList(std::move(l), GoType::String);
}

template <class T>
Value optional(const std::optional<T>& o) {
  if (!o) return {};
  if constexpr (std::is_same_v<T, bool>)
    return Value::Bool(*o);
  else if constexpr (std::is_same_v<T, std::string>)
    return Value::String(*o);
  else
    return Value::Int(*o);
}

// Records inside lists have no Go element type of their own here; the list
// prints and ranges the same either way.
Value hooks(const std::vector<state::Hook>& hs) {
  value::List l;
  for (const auto& h : hs)
    l.push_back(record("event.Hook", {{"Name", Value::String(h.Name)},
                                      {"Events", strings(h.Events)},
                                      {"Command", Value::String(h.Command)},
                                      {"Args", strings(h.Args)}}));
  return Value::FromList(std::move(l));
}

Value setValues(const std::vector<state::SetValue>& svs) {
  value::List l;
  for (const auto& s : svs)
    l.push_back(record("state.SetValue", {{"Name", Value::String(s.Name)},
                                          {"Value", Value::String(s.Value)},
                                          {"File", Value::String(s.File)},
                                          {"Values", strings(s.Values)}}));
  return Value::FromList(std::move(l));
}

Value labels(const std::map<std::string, std::string>& m) {
  value::Map out;
  for (const auto& [k, v] : m) out.emplace(k, Value::String(v));
  return Value::FromMap(std::move(out), GoType::String);
}

}  // namespace

Value EnvironmentTemplateData(const environment::Environment& env, const std::string& ns) {
  return record("state.EnvironmentTemplateData",
                {{"Environment", environment::toValue(env)}, {"Namespace", Value::String(ns)}});
}

Value ReleaseTemplateData(const environment::Environment& env, const state::ReleaseSpec& release) {
  return record("state.ReleaseTemplateData",
                {{"Environment", environment::toValue(env)}, {"Release", releaseToValue(release)}});
}

Value releaseToValue(const state::ReleaseSpec& r) {
  return record("state.ReleaseSpec", {
                                         {"Chart", Value::String(r.Chart)},
                                         {"Version", Value::String(r.Version)},
                                         {"Verify", optional(r.Verify)},
                                         {"Devel", optional(r.Devel)},
                                         {"Wait", optional(r.Wait)},
                                         {"Timeout", optional(r.Timeout)},
                                         {"RecreatePods", optional(r.RecreatePods)},
                                         {"Force", optional(r.Force)},
                                         {"Installed", optional(r.Installed)},
                                         {"MissingFileHandler", optional(r.MissingFileHandler)},
                                         {"Hooks", hooks(r.Hooks)},
                                         {"Name", Value::String(r.Name)},
                                         {"Namespace", Value::String(r.Namespace)},
                                         {"Labels", labels(r.Labels)},
                                         {"Values", Value::FromList(r.Values)},
                                         {"Secrets", strings(r.Secrets)},
                                         {"SetValues", setValues(r.SetValues)},
                                         {"EnvValues", setValues(r.EnvValues)},
                                         {"ValuesPathPrefix", Value::String(r.ValuesPathPrefix)},
                                     });
}

}  // namespace tmpl
