// Loading one state file: read once, rendered in two passes, decoded with the
// environment the first pass loaded, checked, nested patterns expanded, the
// command-line overrides applied; then its release templates rendered.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "helmexec/logger.h"
#include "host/files/file_system.h"
#include "load/types.h"
#include "model/environment.h"

namespace state {

/// What the run tells the loading of every state file.
struct LoadOptions {
  std::shared_ptr<host::FileSystem> files;
  helmexec::LoggerPtr logger;  // may be null: nothing is logged
  /// Decrypts the environment's secrets files (the run's Helm program).
  helmexec::HelmPtr secretsHelm;
  std::string env;          // the selected environment
  std::string namespace_;   // --namespace, empty when not given
  std::string kubeContext;  // --kube-context, empty when not given
  bool reverse = false;     // releases and nested state files in reverse order
  /// The first key of a file that names clusters per release, "" for none
  /// (such a file refuses --kube-context); and what gives each release its
  /// cluster once the options are applied. Planning owns both rules; either
  /// may be empty.
  std::function<std::string(const HelmState&)> clusterKey;
  std::function<void(HelmState&)> resolveClusters;
};

/// A command-line option that the state file sets as well; the message is the
/// line to show, and the run ends with it.
struct OptionClash : errors::Kind {};

/// The state file `file` (a path the file system reads) read, rendered and
/// decoded strictly, nesting, order and option overrides applied. A file that
/// does not define the selected environment fails with a StateLoadError over
/// an UndefinedEnvError; a clash of an option with the file is an OptionClash.
errors::Result<HelmState> loadStateFile(const LoadOptions& o, const std::string& file);

/// The same from the rendered text; `loadedEnv`, when given, is the
/// environment the first rendering pass loaded, taken instead of loading it
/// again.
errors::Result<HelmState> decodeStateFile(const LoadOptions& o, std::string_view yaml,
                                          const std::string& file,
                                          std::optional<model::Environment> loadedEnv);

/// The releases of a loaded leaf state file with their templates rendered.
errors::Result<HelmState> renderReleases(HelmState st);

}  // namespace state
