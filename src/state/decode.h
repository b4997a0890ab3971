// Reading the YAML documents of a state file into state records.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "state/types.h"

namespace state {

/// The document that could not be read: its 1-based index and the reader's error.
struct DocumentError {
  int index;
  errors::Error cause;
};

/// Decodes every document of content into a fresh HelmState, in order. Strict
/// decoding rejects keys that name no field and keys given twice.
std::expected<std::vector<HelmState>, DocumentError> decodeDocuments(std::string_view content,
                                                                     bool strict);

}  // namespace state
