// Node trees as text, for tests that hold a reader's trees against the full reader's.
#pragma once

#include <string>
#include <string_view>

#include "yaml/yaml.h"

namespace yaml {

/// The tree as text, every field that the full reader sets included.
inline std::string dump(const Node& n) {
  std::string out = std::to_string(int(n.kind)) + "/" + std::to_string(int(n.style)) +
                    (n.flow ? "f" : "") + "@" + std::to_string(n.line) + ":" +
                    std::to_string(n.column) + "[" + n.tag.str() + "|" + n.anchor.str() + "|" +
                    n.value + "]";
  if (!n.children.empty()) {
    out += "(";
    for (const Node& c : n.children) out += dump(c) + ",";
    out += ")";
  }
  return out;
}

/// What the full reader makes of `text`: one document's tree, or why not.
inline std::string fullRead(std::string_view text) {
  Reader r(text, false);
  auto first = r.next();
  if (!first) return "error: " + first.error().message();
  if (!*first) return "no document";
  auto second = r.next();
  if (!second || *second) return "more than one document";
  return dump(**first);
}

}  // namespace yaml
