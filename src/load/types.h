// The state module works on the records of model/ under their own names.
#pragma once

#include "model/records.h"

namespace state {

using model::EnvironmentSpec;
using model::GeneratedFiles;
using model::HelmSpec;
using model::HelmState;
using model::Hook;
using model::ReadFileFn;
using model::ReleaseSpec;
using model::RepositorySpec;
using model::SetValue;
using model::TemplateSpec;

}  // namespace state
