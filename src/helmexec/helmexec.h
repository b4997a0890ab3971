// The Helm executor: one Helm run per operation, with exactly assembled arguments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"
#include "helmexec/helm_version.h"
#include "helmexec/logger.h"

namespace helmexec {

using Flags = std::vector<std::string>;

/// Registers and refreshes chart repositories; every executor is one.
class RepoUpdater {
 public:
  virtual ~RepoUpdater() = default;
  virtual errors::Status AddRepo(const std::string& name, const std::string& repository,
                                 const std::string& certfile, const std::string& keyfile,
                                 const std::string& username, const std::string& password) = 0;
  virtual errors::Status UpdateRepo() = 0;
};

/// The executor's operation table. Failures are the runner's errors unchanged:
/// an exit error (see proc::ExitError) or a start error.
///
/// Flags are given in the forms of the Helm version the executor writes (see
/// HelmVersion); the executor itself picks the command words and positional
/// forms, and the release's namespace where Helm 3 and later need it (`ns`
/// empty: Helm's current namespace).
class Interface : public RepoUpdater {
 public:
  virtual errors::Status BuildDeps(const std::string& chart) = 0;
  /// Returns a path holding the decrypted content: for the real executor a
  /// private file of the run ("/dev/fd/N", see fs/private_file.h; never to be
  /// removed), the same one each time the run asks for `name`; test doubles
  /// may hand out temporary files, which the caller removes.
  virtual errors::Result<std::string> DecryptSecret(const std::string& name) = 0;
  virtual errors::Status DeleteRelease(const std::string& name, const std::string& ns,
                                       const Flags& flags) = 0;
  virtual errors::Status DiffRelease(const std::string& name, const std::string& chart,
                                     const Flags& flags) = 0;
  virtual errors::Status Fetch(const std::string& chart, const Flags& flags) = 0;
  virtual errors::Status Lint(const std::string& chart, const Flags& flags) = 0;
  virtual errors::Status ReleaseStatus(const std::string& name, const std::string& ns) = 0;
  virtual void SetExtraArgs(const Flags& args) = 0;
  virtual void SetHelmBinary(const std::string& bin) = 0;
  virtual errors::Status SyncRelease(const std::string& name, const std::string& chart,
                                     const Flags& flags) = 0;
  /// `name` is the release; Helm 2's form carries it in the flags (--name) instead.
  virtual errors::Status TemplateRelease(const std::string& name, const std::string& chart,
                                         const Flags& flags) = 0;
  virtual errors::Status TestRelease(const std::string& name, const std::string& ns,
                                     const Flags& flags) = 0;
  virtual errors::Status UpdateDeps(const std::string& chart) = 0;
  /// The major version (2, 3 or 4) whose command forms this executor writes. In
  /// auto mode the program is asked once per run, which can fail.
  virtual errors::Result<int> HelmVersion() = 0;
  /// Logs `msg` at warn level unless this run has shown it already.
  virtual void WarnOnce(const std::string& msg) = 0;
};

using InterfacePtr = std::shared_ptr<Interface>;

/// New: an executor running "helm" in the current directory with the given
/// logger and kube context, no extra arguments, writing the forms that
/// `versions` chooses (none: Helm 2's).
InterfacePtr New(LoggerPtr logger, const std::string& kubeContext,
                 HelmVersionsPtr versions = nullptr);

/// An executor like New's whose processes are started by `runner` (tests use fakes).
InterfacePtr NewWithRunner(LoggerPtr logger, const std::string& kubeContext,
                           std::shared_ptr<Runner> runner, HelmVersionsPtr versions = nullptr);

}  // namespace helmexec
