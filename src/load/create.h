// Decoding one state file's rendered text into a HelmState.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"

namespace state {

/// The decoder's settings. The state made carries `logger` and `files`.
struct DecodeOptions {
  helmexec::LoggerPtr logger;
  std::shared_ptr<host::FileSystem> files;
  bool Strict = false;
  // Only the environment is wanted: the rest of the file is checked, not kept.
  bool EnvironmentOnly = false;
  /// Decrypts the environment's secrets files (the run's Helm program).
  helmexec::HelmPtr secretsHelm;
  /// The environment already loaded for this file (by the first rendering
  /// pass): taken as it is instead of being loaded again.
  std::optional<model::Environment> loadedEnv;
};

/// A failure to load a state file; `Cause` is the underlying error.
struct StateLoadError : errors::Kind {
  StateLoadError(std::string m, errors::Error c) : msg(std::move(m)), Cause(std::move(c)) {}
  std::string msg;
  errors::Error Cause;
};
errors::Error NewStateLoadError(std::string msg, errors::Error cause);

/// Decodes the rendered text of one state file (several documents merged).
errors::Result<HelmState> CreateFromYaml(const DecodeOptions& c, std::string_view content,
                                         const std::string& file, const std::string& env);

}  // namespace state
