#include "ops/pending.h"

#include <fmt/format.h>

#include "yaml/yaml.h"

namespace state {

namespace {

// The status of the first entry of `history --output json`; empty when the
// answer says none.
std::string lastStatus(const std::string& json) {
  auto docs = yaml::parseDocuments(json);
  if (!docs || docs->empty()) return "";
  auto doc = yaml::toValue(docs->front());
  if (!doc || !doc->isList() || doc->list().empty()) return "";
  const value::Value& entry = doc->list().front();
  const value::Value* status = nullptr;
  if (entry.kind() == value::Kind::AnyMap) {
    status = entry.anyMap().find(value::Value::String("status"));
  } else if (entry.kind() == value::Kind::Map) {
    auto it = entry.map().find("status");
    if (it != entry.map().end()) status = &it->second;
  }
  return status && status->isString() ? status->asString() : "";
}

}  // namespace

std::string pendingMessage(const std::string& name, const std::string& state) {
  // A pending install has nothing to go back to: it is removed, history and all
  // (Helm keeps an uninstalled release's name otherwise, and will not install it again).
  const std::string way = state == "pending-install"
                              ? fmt::format("quaydeck delete --purge --selector name={}", name)
                              : fmt::format("quaydeck rollback --selector name={}", name);
  return fmt::format(
      "release \"{}\" is {}: an earlier operation on it did not finish, and Helm refuses "
      "another until it is resolved; run `{}`, then sync again",
      name, state, way);
}

errors::Error upgradeError(helmexec::Helm& helm, const std::string& name, const std::string& ns,
                           const helmexec::Outcome& failed) {
  const errors::Error& e = failed.status.error();
  if (helm.version() < 3 || failed.out.find(kOperationInProgress) == std::string::npos) return e;
  auto history = helm.read(helmexec::lastRevisionForm(helm.dialect(), name, ns));
  // Without an answer Helm's own words stand.
  if (!history) return e;
  const std::string status = lastStatus(*history);
  if (!status.starts_with("pending-")) return e;
  return errors::Error(pendingMessage(name, status), e.kindPtr());
}

}  // namespace state
