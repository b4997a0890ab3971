// Merging the documents of one state file into one state.
#pragma once

#include "errors/error.h"
#include "state/types.h"

namespace state {

/// Merges a later document into what the earlier ones gave: scalar fields are
/// taken only where `into` still holds the empty value, lists are appended,
/// records are merged field by field and mapping entries are added under new
/// names only (an existing name keeps the earlier entry).
errors::Status mergeDocument(HelmState& into, HelmState&& doc);

}  // namespace state
