// A quick reader for the plainest YAML: one document of block mappings and
// block sequences whose scalars each fit on their line. Rendered state files
// are mostly that, and reading them needs no general scanner.
#pragma once

#include <optional>
#include <string_view>

#include "yaml/node.h"

namespace yaml {

/// The one document of `text` as the full reader builds it (the same nodes,
/// styles, lines and columns), when the text keeps to plain block YAML:
/// printable ASCII; no tabs, directives, document markers, tags, anchors,
/// aliases, block scalars, escapes or multi-line scalars; flow collections
/// only as values that close on their line, of quoted scalars, plain scalars
/// without ':', '#' or quotes, and flow collections (a mapping's keys scalars
/// followed by ": "; no empty entries); no empty sequence entries; quoted
/// scalars only as values; a nested sequence more indented than its key.
/// Nullopt for any other text (the full reader takes it, and reports its errors).
std::optional<Node> readPlainBlock(std::string_view text);

}  // namespace yaml
