// Internals shared by the parser and the executor.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gotmpl/node.h"
#include "gotmpl/template.h"

namespace gotmpl {

struct Template::Impl {
  std::string name;
  std::string text;  // the source; nodes point into it
  std::vector<const FuncMap*> layers;
  MissingKey missingKey = MissingKey::Invalid;
  std::vector<std::unique_ptr<Node>> arena;
  std::map<std::string, ListNode*, std::less<>> trees;
  /// The set a text given to a running template was parsed beside: its
  /// templates are visible from this one (after this one's own).
  const Impl* parent = nullptr;

  template <class T, class... A>
  T* make(A&&... args) {
    auto p = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = p.get();
    arena.push_back(std::move(p));
    return raw;
  }

  /// Resolves a function name: the tables in order, then the built-ins.
  bool resolve(IdentifierNode& id) const;
};

/// The built-in function of that name, or Builtin::None.
Builtin builtinByName(std::string_view name);

/// Parses `impl.text` into `impl.trees`; returns the error message on failure.
std::optional<std::string> parseInto(Template::Impl& impl);

/// True when the list holds only white space and comments.
bool isEmptyTree(const Node* n);

}  // namespace gotmpl
