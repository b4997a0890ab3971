// Records of a state file.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "environment/environment.h"
#include "errors/error.h"
#include "helmexec/logger.h"
#include "value/value.h"

namespace state {

using ReadFileFn = std::function<errors::Result<std::string>(const std::string& path)>;
using AbsFn = std::function<errors::Result<std::string>(const std::string& path)>;

struct HelmSpec {
  std::string KubeContext;      // kubeContext
  std::string TillerNamespace;  // tillerNamespace
  std::vector<std::string> Args;  // args
  bool Verify = false;          // verify
  bool Devel = false;           // devel
  bool Wait = false;            // wait
  int64_t Timeout = 0;          // timeout
  bool RecreatePods = false;    // recreatePods
  bool Force = false;           // force
  std::optional<bool> CreateNamespace;  // createNamespace (Helm 3 and 4; unset: true)
};

struct RepositorySpec {
  std::string Name, URL, CertFile, KeyFile, Username, Password;
};

struct SetValue {
  std::string Name;                 // name
  std::string Value;                // value
  std::string File;                 // file
  std::vector<std::string> Values;  // values
};

struct Hook {
  std::string Name;                 // name
  std::vector<std::string> Events;  // events
  std::string Command;              // command
  std::vector<std::string> Args;    // args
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
  std::string Chart;                          // chart
  std::string Version;                        // version
  std::optional<bool> Verify;                 // verify
  std::optional<bool> Devel;                  // devel
  std::optional<bool> Wait;                   // wait
  std::optional<int64_t> Timeout;             // timeout
  std::optional<bool> RecreatePods;           // recreatePods
  std::optional<bool> Force;                  // force
  std::optional<bool> Installed;              // installed
  std::optional<std::string> MissingFileHandler;  // missingFileHandler
  std::vector<Hook> Hooks;                    // hooks
  std::string Name;                           // name
  std::string Namespace;                      // namespace
  std::map<std::string, std::string> Labels;  // labels
  /// Each entry a text (values file path) or a map (inline values); other
  /// kinds are kept as read and skipped when flags are built.
  std::vector<value::Value> Values;           // values
  std::vector<std::string> Secrets;           // secrets
  std::vector<SetValue> SetValues;            // set
  std::vector<SetValue> EnvValues;            // env
  std::string ValuesPathPrefix;               // valuesPathPrefix
  std::optional<bool> CreateNamespace;        // createNamespace

  /// Temporary files written for this release; removed by HelmState::Clean.
  /// Guarded because a signal watcher may read it while a worker appends.
  std::shared_ptr<GeneratedFiles> generatedValues = std::make_shared<GeneratedFiles>();
};

struct EnvironmentSpec {
  std::vector<std::string> Values;   // values
  std::vector<std::string> Secrets;  // secrets
};

/// A release template: the keys of a release, written inline.
struct TemplateSpec {
  ReleaseSpec Release;
};

struct HelmState {
  std::string basePath;
  std::map<std::string, EnvironmentSpec> Environments;  // environments
  std::string FilePath;
  HelmSpec HelmDefaults;                                // helmDefaults
  std::vector<std::string> Quaydecks;                   // quaydecks
  std::string DeprecatedContext;                        // context
  std::vector<ReleaseSpec> DeprecatedReleases;          // charts
  std::string Namespace;                                // namespace
  std::vector<RepositorySpec> Repositories;             // repositories
  std::vector<ReleaseSpec> Releases;                    // releases
  std::map<std::string, TemplateSpec> Templates;        // templates
  environment::Environment Env;
  helmexec::LoggerPtr logger;
  ReadFileFn readFile;
};

}  // namespace state
