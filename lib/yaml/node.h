// The YAML node tree: what a document says, with the position of every node,
// before any conversion into values or records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace yaml {

enum class NodeKind : uint8_t { Scalar, Sequence, Mapping, Alias };

enum class ScalarStyle : uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

/// A text that few nodes carry (tags, anchors): the room of one pointer until
/// it is set, so that a large tree of untagged nodes stays small.
class RareText {
 public:
  RareText() = default;
  RareText(RareText&&) noexcept = default;
  RareText& operator=(RareText&&) noexcept = default;
  RareText& operator=(std::string_view s) {
    if (s.empty())
      p_.reset();
    else
      p_ = std::make_unique<std::string>(s);
    return *this;
  }

  bool empty() const { return !p_; }
  const std::string& str() const { return p_ ? *p_ : none(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  friend bool operator==(const RareText& a, std::string_view b) { return a.str() == b; }

 private:
  static const std::string& none() {
    static const std::string empty;
    return empty;
  }
  std::unique_ptr<std::string> p_;
};

/// One node of a document. Mapping children alternate key, value, key, value.
/// Nodes are move-only because aliases point at their anchored node inside the
/// same tree.
struct Node {
  NodeKind kind = NodeKind::Scalar;
  ScalarStyle style = ScalarStyle::Plain;
  bool flow = false;  // collections written [..] or {..}
  int line = 0;       // 1-based
  int column = 0;     // 1-based
  RareText tag;       // full tag ("tag:yaml.org,2002:int", "!custom", "!"), empty when none
  RareText anchor;
  std::string value;  // scalar text; for an alias, the anchor name
  std::vector<Node> children;
  const Node* target = nullptr;  // alias: the anchored node it stands for

  Node() = default;
  Node(Node&&) = default;
  Node& operator=(Node&&) = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  /// The node an alias stands for; the node itself otherwise.
  const Node& resolved() const { return kind == NodeKind::Alias && target ? *target : *this; }
  /// Number of key/value pairs of a mapping.
  size_t pairCount() const { return children.size() / 2; }
  const Node& key(size_t i) const { return children[2 * i]; }
  const Node& val(size_t i) const { return children[2 * i + 1]; }
  bool isScalar() const { return kind == NodeKind::Scalar; }
  /// A plain scalar without a tag: the only kind whose type is guessed from its text.
  bool isPlainImplicit() const {
    return kind == NodeKind::Scalar && style == ScalarStyle::Plain && tag.empty();
  }
  /// A merge key: "<<" plain and untagged, or tagged !!merge.
  bool isMergeKey() const {
    return kind == NodeKind::Scalar && value == "<<" &&
           (isPlainImplicit() || tag == "tag:yaml.org,2002:merge");
  }
};

}  // namespace yaml
