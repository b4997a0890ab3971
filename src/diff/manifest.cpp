#include "diff/manifest.h"

#include <fmt/format.h>

#include "yaml/yaml.h"

namespace diff {

std::string ObjectKey::display() const {
  std::string kindName = group.empty() ? kind : kind + "." + group;
  return ns.empty() ? fmt::format("{} {}", kindName, name)
                    : fmt::format("{} {}/{}", kindName, ns, name);
}

namespace {

// A value's containers are shared by reference, so even a const value hands
// out its entries for writing; the overloads below keep the caller's constness.
value::Value* lookup(const value::Value& map, std::string_view key) {
  if (map.kind() == value::Kind::Map) {
    auto it = map.map().find(key);
    return it == map.map().end() ? nullptr : &it->second;
  }
  if (map.kind() == value::Kind::AnyMap) return map.anyMap().findText(key);
  return nullptr;
}

std::string textAt(const value::Value& v, std::string_view key) {
  const value::Value* found = lookup(v, key);
  return found && found->isString() ? found->asString() : std::string();
}

}  // namespace

value::Value* entryOf(value::Value& map, std::string_view key) { return lookup(map, key); }
const value::Value* entryOf(const value::Value& map, std::string_view key) {
  return lookup(map, key);
}

errors::Result<std::vector<Object>> splitManifest(std::string_view manifest,
                                                  std::string_view releaseNs) {
  yaml::Reader reader(manifest, false);
  std::vector<Object> objects;
  for (int index = 1;; ++index) {
    auto node = reader.next();
    if (!node) return errors::fail(node.error());
    if (!*node) break;
    auto doc = yaml::toValue(**node);
    if (!doc) return errors::fail(doc.error());
    if (doc->isNil()) continue;
    if (!doc->isAnyMapKind())
      return errors::fail(errors::Errorf("manifest document {} is not a mapping", index));
    Object o;
    std::string apiVersion = textAt(*doc, "apiVersion");
    if (size_t slash = apiVersion.find('/'); slash != std::string::npos)
      o.key.group = apiVersion.substr(0, slash);
    o.key.kind = textAt(*doc, "kind");
    const value::Value* meta = entryOf(*doc, "metadata");
    if (meta) {
      o.key.name = textAt(*meta, "name");
      o.key.ns = textAt(*meta, "namespace");
    }
    if (o.key.ns.empty()) o.key.ns = std::string(releaseNs);
    o.doc = std::move(*doc);
    objects.push_back(std::move(o));
  }
  return objects;
}

}  // namespace diff
