// Loading the selected environment of a state file.
#pragma once

#include <functional>
#include <string>

#include "errors/error.h"
#include "helmexec/helmexec.h"
#include "model/environment.h"
#include "state/types.h"

namespace state {

/// Makes the Helm executor that decrypts environment secrets files.
using SecretsHelmFactory = std::function<helmexec::InterfacePtr(const helmexec::LoggerPtr&)>;

/// loadEnv with the executor for secrets made by `newHelm`; made only when the
/// environment lists secrets files.
errors::Result<model::Environment> loadEnvWith(const HelmState& st, const std::string& name,
                                               const SecretsHelmFactory& newHelm);

/// The full path of a file named in the state: always below basePath, even
/// when written with a leading "/".
std::string envFilePath(const HelmState& st, const std::string& path);

}  // namespace state
