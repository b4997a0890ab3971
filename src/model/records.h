// The records of a state file, as the tool works with them. Each has a schema
// (model/schemas.h) that names its fields once for decoding, document merge,
// cloning and the template view.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "fs/live_temps.h"
#include "host/files/file_system.h"
#include "model/environment.h"
#include "value/value.h"

namespace helmexec {
class Logger;  // carried by HelmState for the operations on it; never used here
}

namespace model {

using host::ReadFileFn;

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
  // Defaults of the releases' lifecycle keys.
  std::optional<bool> RollbackOnFailure, CleanupOnFail, WaitForJobs, TakeOwnership;
  std::optional<std::string> ServerSide;
  std::string Kubeconfig = {};
};

struct RepositorySpec {
  std::string Name, URL, CertFile, KeyFile, Username, Password;
  /// A chart registry rather than a chart repository: also any URL oci://...
  bool OCI = false;
  /// How Helm reaches a registry: over plain HTTP, without checking its
  /// certificate, or checking it against CaFile.
  bool PlainHTTP = false;
  bool InsecureSkipTLSverify = false;
  std::string CaFile = {};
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

/// A release's handle on the temporary files made for it. The files are kept
/// by the process's record of temporary files (fs/live_temps.h), under this
/// handle's owner; copies of a release share the handle, so what a worker's
/// copy made is the release's.
class GeneratedFiles {
 public:
  GeneratedFiles() = default;
  GeneratedFiles(const GeneratedFiles&) = delete;
  GeneratedFiles& operator=(const GeneratedFiles&) = delete;
  ~GeneratedFiles() { fs::liveTemps().forget(owner_); }

  /// Claims path (made by the state's file system, or by a decryption) for the release.
  void add(std::string path) { fs::liveTemps().own(owner_, std::move(path)); }
  /// The release's files in the order claimed, removed ones included.
  std::vector<std::string> snapshot() const { return fs::liveTemps().owned(owner_); }

 private:
  fs::TempOwner owner_ = fs::newTempOwner();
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
  /// What Helm does when the upgrade fails, and how it applies objects
  /// (ServerSide: "true", "false" or "auto"); unset: helmDefaults'.
  std::optional<bool> RollbackOnFailure, CleanupOnFail, WaitForJobs, TakeOwnership;
  std::optional<std::string> ServerSide;
  /// Releases of the same state file this one waits for: NAME or NAMESPACE/NAME.
  std::vector<std::string> Needs;
  /// The cluster of this release, over the environment's and helmDefaults'.
  std::string KubeContext = {};
  std::string Kubeconfig = {};

  /// The handle on the temporary files written for this release; Clean
  /// removes them through it.
  std::shared_ptr<GeneratedFiles> generatedValues = std::make_shared<GeneratedFiles>();
};

struct EnvironmentSpec {
  std::vector<std::string> Values;
  std::vector<std::string> Secrets;
  /// The cluster of every release of a file rendered with this environment.
  std::string KubeContext = {};
  std::string Kubeconfig = {};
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
  /// Every read, write and removal of the operations on this state goes
  /// through here: the host's file system (null: the machine's).
  std::shared_ptr<host::FileSystem> files;
};

/// The file system of the operations on `st`.
inline const std::shared_ptr<host::FileSystem>& filesOf(const HelmState& st) {
  return st.files ? st.files : host::machineFiles();
}

/// readFile of the state's file system, for the template functions.
inline ReadFileFn readerOf(const HelmState& st) { return host::readerOf(filesOf(st)); }

}  // namespace model
