// Reading the YAML documents of a state file into state records.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "state/types.h"
#include "yaml/decode.h"

namespace state {

// The key tables of the records, for yaml::decodeRecord and yaml::encodeRecord.
const yaml::Schema<HelmState>& yamlSchema(const HelmState*);
const yaml::Schema<HelmSpec>& yamlSchema(const HelmSpec*);
const yaml::Schema<RepositorySpec>& yamlSchema(const RepositorySpec*);
const yaml::Schema<ReleaseSpec>& yamlSchema(const ReleaseSpec*);
const yaml::Schema<SetValue>& yamlSchema(const SetValue*);
const yaml::Schema<Hook>& yamlSchema(const Hook*);
const yaml::Schema<EnvironmentSpec>& yamlSchema(const EnvironmentSpec*);
const yaml::Schema<TemplateSpec>& yamlSchema(const TemplateSpec*);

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
