// The executor behind Interface: every operation is its argument list run
// through exec (extra arguments and kube context appended, debug trace) and
// its output shown through write.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "helmexec/helmexec.h"
#include "helmexec/runner.h"

namespace helmexec {

class execer : public Interface {
 public:
  execer(LoggerPtr logger, std::string kubeContext, RunnerPtr runner, HelmVersionsPtr versions)
      : runner_(std::move(runner)),
        logger_(std::move(logger)),
        kubeContext_(std::move(kubeContext)),
        versions_(std::move(versions)) {}

  errors::Status AddRepo(const std::string& name, const std::string& repository,
                         const std::string& certfile, const std::string& keyfile,
                         const std::string& username, const std::string& password) override;
  errors::Status UpdateRepo() override;
  errors::Status BuildDeps(const std::string& chart) override;
  errors::Result<std::string> DecryptSecret(const std::string& name) override;
  errors::Status DeleteRelease(const std::string& name, const std::string& ns,
                               const Flags& flags) override;
  errors::Status DiffRelease(const std::string& name, const std::string& chart,
                             const Flags& flags) override;
  errors::Status Fetch(const std::string& chart, const Flags& flags) override;
  errors::Status Lint(const std::string& chart, const Flags& flags) override;
  errors::Status ReleaseStatus(const std::string& name, const std::string& ns) override;
  void SetExtraArgs(const Flags& args) override;
  void SetHelmBinary(const std::string& bin) override;
  errors::Status SyncRelease(const std::string& name, const std::string& chart,
                             const Flags& flags) override;
  errors::Status TemplateRelease(const std::string& name, const std::string& chart,
                                 const Flags& flags) override;
  errors::Status TestRelease(const std::string& name, const std::string& ns,
                             const Flags& flags) override;
  errors::Status UpdateDeps(const std::string& chart) override;
  errors::Result<int> HelmVersion() override;
  void WarnOnce(const std::string& msg) override;

 private:
  /// How exec runs a child (see Runner): as Execute; with owner-only files
  /// (for a child that writes secrets in the clear); bounded like the
  /// version probe; with standard output kept apart (clear text on it).
  enum class RunMode { Plain, OwnerOnly, Bounded, StdoutApart };
  /// Appends extra arguments (without the Tiller option from Helm 3 on) and the
  /// kube context, traces, runs; the runner's result unchanged.
  Output exec(Flags args, int version, RunMode mode = RunMode::Plain);
  /// Shows Helm's output at info level; nothing for empty output.
  void write(const std::string& out);
  /// The argument list of an operation for a Helm major version.
  using Forms = std::function<Flags(int version)>;
  /// exec then write of the forms for this executor's version, returning the
  /// run's status; a run of Helm 2 forms that Helm rejected as such gets a
  /// hint line on its error (same kind, so exit statuses still count).
  errors::Status runForms(const Forms& forms, RunMode mode = RunMode::Plain);
  /// runForms of a list that is the same in every version.
  errors::Status run(Flags args, RunMode mode = RunMode::Plain);
  /// The decryption behind DecryptSecret, in the form of the installed
  /// secrets plug-in: the clear text in a private file.
  errors::Result<std::string> decryptNow(const std::string& name);
  /// `secrets dec`: the plug-in writes NAME.dec beside the file.
  errors::Result<std::string> decryptBeside(const std::string& name);
  /// `secrets decrypt` (4.0.0 on): the plug-in prints the clear text.
  errors::Result<std::string> decryptToMemory(const std::string& name, int version);
  /// The secrets plug-in's major version (none: not installed), asked once a run.
  errors::Result<std::optional<int>> secretsPlugin(int version);

  std::string helmBinary_ = "helm";
  RunnerPtr runner_;
  LoggerPtr logger_;
  std::string kubeContext_;
  Flags extra_;
  HelmVersionsPtr versions_;
  std::mutex decryptionMutex;
  // Binary and extra arguments are set before workers start; the lock keeps a
  // late setter (template after its downloads) race-free all the same.
  mutable std::mutex configMu_;
};

/// The trace text of a command line: words joined by spaces, the value after
/// "--password" (or of "--password=...") replaced by a mask.
std::string maskedCommandLine(const std::string& binary, const Flags& args);

}  // namespace helmexec
