// The records templates see as ".": field names are the ones template authors
// write (.Environment.Name, .Release.Labels ...).
#pragma once

#include <string>

#include "model/environment.h"
#include "model/records.h"
#include "value/value.h"

namespace tmpl {

/// {Environment, Namespace}: the data of state files and values files.
value::Value EnvironmentTemplateData(const model::Environment& env, const std::string& ns);
/// {Environment, Release}: the data of a release's own template fields.
value::Value ReleaseTemplateData(const model::Environment& env, const model::ReleaseSpec& release);

}  // namespace tmpl
