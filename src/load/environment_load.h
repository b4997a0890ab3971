// Loading the selected environment of a state file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "helmexec/redact.h"
#include "load/types.h"
#include "model/environment.h"

namespace state {

struct UndefinedEnvError : errors::Kind {
  explicit UndefinedEnvError(std::string m) : msg(std::move(m)) {}
  std::string msg;
};

/// Resolves environment `name` of the state: its values and secrets files
/// (read through the state's file system) merged, the secrets decrypted by
/// `helm` (the run's Helm program). A null `helm` fails an environment that
/// lists secrets files.
errors::Result<model::Environment> loadEnv(const HelmState& st, const std::string& name,
                                           helmexec::Helm* helm);

/// The full path of a file named in the state: always below basePath, even
/// when written with a leading "/".
std::string envFilePath(const HelmState& st, const std::string& path);

/// Keeps every text of a decrypted secrets document (YAML `bytes`) from what
/// the tool writes; bytes that do not read as YAML register nothing.
void registerSecretTexts(std::string_view bytes, helmexec::Secrets& secrets);

}  // namespace state
