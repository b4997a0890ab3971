// A Helm manifest (YAML documents of Kubernetes objects) split into objects,
// each known by the key that the comparison matches on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "value/value.h"

namespace diff {

/// What makes two objects the same object: API group ("" for the core
/// group), kind, namespace and name. The version is left out, so an object
/// moving to a newer apiVersion shows as changed, not as removed and added.
struct ObjectKey {
  std::string group, kind, ns, name;
  bool operator==(const ObjectKey&) const = default;
  /// "Kind.group ns/name", as kubectl names resources ("ConfigMap default/web").
  std::string display() const;
};

struct Object {
  ObjectKey key;
  value::Value doc;  // the whole document
};

/// The entry `key` of a mapping, whichever map kind the reader made; null
/// when absent or when `map` is no mapping.
const value::Value* entryOf(const value::Value& map, std::string_view key);
value::Value* entryOf(value::Value& map, std::string_view key);

/// The objects of `manifest`, in its order. Empty documents are skipped; an
/// object without a namespace takes `releaseNs`. A document that is not a
/// mapping, or YAML that does not read, is an error.
errors::Result<std::vector<Object>> splitManifest(std::string_view manifest,
                                                  std::string_view releaseNs);

}  // namespace diff
