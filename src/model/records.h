// The records of a state file, as the tool works with them. Each has a schema
// (model/schemas.h) that names its fields once for decoding, document merge,
// cloning and the template view.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "model/environment.h"
#include "value/value.h"

namespace helmexec {
class Logger;  // carried by HelmState for the operations on it; never used here
}

namespace model {

using ReadFileFn = std::function<errors::Result<std::string>(const std::string& path)>;
using AbsFn = std::function<errors::Result<std::string>(const std::string& path)>;

struct HelmSpec {
  std::string KubeContext;
  std::string TillerNamespace;
  std::vector<std::string> Args;
  bool Verify = false;
  bool Devel = false;
  bool Wait = false;
  int64_t Timeout = 0;
  bool RecreatePods = false;
  bool Force = false;
  std::optional<bool> CreateNamespace;  // Helm 3 and 4; unset: true
};

struct RepositorySpec {
  std::string Name, URL, CertFile, KeyFile, Username, Password;
};

struct SetValue {
  std::string Name;
  std::string Value;
  std::string File;
  std::vector<std::string> Values;
};

struct Hook {
  std::string Name;
  std::vector<std::string> Events;
  std::string Command;
  std::vector<std::string> Args;
};

/// The temporary files made for a release. Workers append while a signal
/// watcher may read, so access is locked. Copies of a release share the list.
class GeneratedFiles {
 public:
  void add(std::string path) {
    std::lock_guard lock(mu_);
    paths_.push_back(std::move(path));
  }
  std::vector<std::string> snapshot() const {
    std::lock_guard lock(mu_);
    return paths_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> paths_;
};

struct ReleaseSpec {
  std::string Chart;
  std::string Version;
  std::optional<bool> Verify;
  std::optional<bool> Devel;
  std::optional<bool> Wait;
  std::optional<int64_t> Timeout;
  std::optional<bool> RecreatePods;
  std::optional<bool> Force;
  std::optional<bool> Installed;
  std::optional<std::string> MissingFileHandler;
  std::vector<Hook> Hooks;
  std::string Name;
  std::string Namespace;
  std::map<std::string, std::string> Labels;
  /// Each entry a text (values file path) or a map (inline values); other
  /// kinds are kept as read and skipped when flags are built.
  std::vector<value::Value> Values;
  std::vector<std::string> Secrets;
  std::vector<SetValue> SetValues;
  std::vector<SetValue> EnvValues;
  std::string ValuesPathPrefix;
  std::optional<bool> CreateNamespace;
  /// Releases of the same state file this one waits for: NAME or NAMESPACE/NAME.
  std::vector<std::string> Needs;

  /// Temporary files written for this release; removed by HelmState::Clean.
  /// Guarded because a signal watcher may read it while a worker appends.
  std::shared_ptr<GeneratedFiles> generatedValues = std::make_shared<GeneratedFiles>();
};

struct EnvironmentSpec {
  std::vector<std::string> Values;
  std::vector<std::string> Secrets;
};

/// A release template: the keys of a release, written inline.
struct TemplateSpec {
  ReleaseSpec Release;
};

struct HelmState {
  std::string basePath;  // not in the file: the directory it was read from
  std::map<std::string, EnvironmentSpec> Environments;
  std::string FilePath;  // not in the file: its path
  HelmSpec HelmDefaults;
  std::vector<std::string> Quaydecks;
  std::string DeprecatedContext;
  std::vector<ReleaseSpec> DeprecatedReleases;
  std::string Namespace;
  std::vector<RepositorySpec> Repositories;
  std::vector<ReleaseSpec> Releases;
  std::map<std::string, TemplateSpec> Templates;
  // Not in the file: what loading it gave.
  Environment Env;
  std::shared_ptr<helmexec::Logger> logger;
  ReadFileFn readFile;
};

}  // namespace model
