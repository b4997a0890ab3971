// A quick reader for JSON texts, which are YAML flow collections: case files
// and values written by programs are often JSON, and reading them needs no
// general scanner.
#pragma once

#include <optional>
#include <string_view>

#include "yaml/node.h"

namespace yaml {

/// The one document of `text` as the full reader builds it (the same nodes,
/// styles, lines and columns), when the text is one strict JSON value in
/// printable ASCII, with spaces and line feeds between tokens, each key on
/// the line of its colon and shorter than YAML's bound on implicit keys, no
/// "\/" escape and no \u escape of a control character or a surrogate.
/// Nullopt for any other text (the full reader takes it, and reports its errors).
std::optional<Node> readJson(std::string_view text);

}  // namespace yaml
