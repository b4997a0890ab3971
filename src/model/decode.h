// Reading the YAML documents of a state file into records, and merging them.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "model/records.h"

namespace model {

/// The document that could not be read: its 1-based index and the reader's error.
struct DocumentError {
  int index;
  errors::Error cause;
};

/// Decodes every document of content into a fresh HelmState, in order. Strict
/// decoding rejects keys that name no field and keys given twice.
std::expected<std::vector<HelmState>, DocumentError> decodeDocuments(std::string_view content,
                                                                     bool strict);

/// decodeDocuments (lenient) for a reader that needs only the `environments`
/// of the documents: every other key is passed over unread, so what it holds
/// (a text where a boolean belongs, an unknown key) fails nothing; a document
/// that is not YAML, or not a mapping, or whose `environments` does not
/// decode fails as decodeDocuments fails.
std::expected<std::vector<HelmState>, DocumentError> decodeEnvironmentDocuments(
    std::string_view content);

/// Merges a later document into what the earlier ones gave, by each field's
/// merge rule; fields without one (the file's path and base) are never taken.
void mergeDocument(HelmState& into, HelmState&& doc);

/// A deep copy sharing nothing with `r`, as if written as YAML and read back;
/// its generatedValues is empty.
errors::Result<ReleaseSpec> Clone(const ReleaseSpec& r);

/// The release as templates see it: a record with its Go field names, absent
/// optional fields nil.
value::Value toValue(const ReleaseSpec& r);

}  // namespace model
