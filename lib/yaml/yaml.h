// YAML as Helm's YAML library reads and writes it: several documents per
// stream, anchors, aliases and merge keys, YAML 1.1 scalar resolution, and a
// block-style writer with sorted keys.
//
// Error texts follow that library ("yaml: line 3: did not find expected key").
// Hostile input fails cleanly: nesting deeper than kMaxDepth and excessive
// alias expansion are errors, never a crash or a hang.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "value/value.h"
#include "yaml/node.h"

namespace yaml {

inline constexpr int kMaxDepth = 10000;

/// Reads the documents of one stream one at a time, so that a caller can tell
/// which document failed.
class Reader {
 public:
  /// `quick`: a text of plain block YAML (see block_reader.h) is read without
  /// the general scanner, into the same nodes.
  explicit Reader(std::string_view text, bool quick = true);
  ~Reader();
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;

  /// The next document, nullopt at the end of the stream, or the reader's error.
  errors::Result<std::optional<Node>> next();

  /// From now on an alias inside the node it names does not fail the read: it
  /// is linked all the same, for a decoder that reports it only where it
  /// reaches it (fromYaml does). Walking such a tree naively never ends.
  void deferSelfAliases();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// All documents of the stream (an empty stream is zero documents).
errors::Result<std::vector<Node>> parseDocuments(std::string_view text);

/// The node as a value: a top-level mapping is a Map with text keys, nested
/// mappings are AnyMaps, sequences []interface {}; ints are Go int, floats float64.
errors::Result<value::Value> toValue(const Node& node);

/// The node as a value nested inside a document: mappings at every level are AnyMaps.
errors::Result<value::Value> toNestedValue(const Node& node);
/// As above, and every key written twice in one mapping (keys brought in by a
/// merge key aside) is handed to `repeated` with its node; the later value is kept.
errors::Result<value::Value> toNestedValue(
    const Node& node, const std::function<void(const Node& key, const value::Value& k)>& repeated);

/// The first document of `text` as a Map value (text keys); empty text gives an empty map.
errors::Result<value::Value> fromYaml(std::string_view text);

/// `v` written as block-style YAML, keys sorted, ending with a newline.
errors::Result<std::string> toYaml(const value::Value& v);

}  // namespace yaml
