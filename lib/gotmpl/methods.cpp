// The methods of record types, registered once by the libraries that make
// such records and found by the executor when a field name is not a field.
#include <map>
#include <memory>
#include <mutex>

#include "gotmpl/func.h"

namespace gotmpl {

namespace {

struct Registry {
  std::mutex mu;
  // Tables are never freed once registered: callers keep pointers into them.
  std::map<std::string, std::shared_ptr<const MethodTable>, std::less<>> types;
  std::vector<std::shared_ptr<const MethodTable>> retired;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void registerMethods(const std::string& typeName, MethodTable methods) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto& slot = r.types[typeName];
  if (slot) r.retired.push_back(slot);
  slot = std::make_shared<const MethodTable>(std::move(methods));
}

const Method* findMethod(std::string_view typeName, std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.types.find(typeName);
  if (it == r.types.end()) return nullptr;
  auto m = it->second->find(std::string(name));
  return m == it->second->end() ? nullptr : &m->second;
}

}  // namespace gotmpl
