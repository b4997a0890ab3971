// The records templates see as ".": field names are the ones template authors
// write (.Environment.Name, .Release.Labels ...).
#pragma once

#include <string>

#include "environment/environment.h"
#include "state/types.h"
#include "value/value.h"

namespace tmpl {

/// {Environment, Namespace}: the data of state files and values files.
value::Value EnvironmentTemplateData(const environment::Environment& env, const std::string& ns);
/// {Environment, Release}: the data of a release's own template fields.
value::Value ReleaseTemplateData(const environment::Environment& env,
                                 const state::ReleaseSpec& release);
/// The release as a record with its Go field names; absent optional fields are nil.
value::Value releaseToValue(const state::ReleaseSpec& release);

}  // namespace tmpl
