// The Helm of one state file: the forms' dialect and the executor that runs
// them. Operations build an Invocation from dialect() with the forms and hand
// it to run().
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "helmexec/executor.h"
#include "helmexec/forms.h"
#include "helmexec/helm_version.h"
#include "helmexec/logger.h"

namespace helmexec {

class Helm {
 public:
  /// `versions` keeps the run's once-only warnings; null: a memo of its own.
  /// A null logger logs nothing.
  Helm(ExecutorPtr exec, Dialect dialect, HelmVersionsPtr versions = nullptr,
       LoggerPtr logger = nullptr);

  /// The forms' dialect (a copy: the extra options may be set late).
  Dialect dialect() const;
  int version() const;
  /// Replaces the extra options appended to every command.
  void setExtraArgs(Flags extra);
  /// A Helm for the commands of a release on `cluster`: this one's executor,
  /// run memos and logger, its dialect as it stands now.
  std::shared_ptr<Helm> onCluster(std::optional<Cluster> cluster) const;

  /// Runs `inv`, warning once per run of each option its forms dropped, and
  /// returns its status. Answers (see Invocation) are left to the caller to
  /// tell apart.
  errors::Status run(const Invocation& inv);
  /// As run, with all the run produced: what Helm said, too.
  Outcome outcome(const Invocation& inv);
  /// Runs `inv` and returns what it printed on standard output, or its failure.
  errors::Result<std::string> read(const Invocation& inv);
  /// Logs `msg` at warn level unless this run has shown it already.
  void warnOnce(const std::string& msg);
  Executor& executor() { return *exec_; }
  /// What the run has decrypted (shared by the run's Helms).
  Decryptions& decryptions() { return versions_->decryptions(); }
  /// What `plugin list` printed, or its failure: asked once a run.
  errors::Result<std::string> pluginList();
  const LoggerPtr& logger() const { return logger_; }

 private:
  ExecutorPtr exec_;
  HelmVersionsPtr versions_;
  LoggerPtr logger_;
  mutable std::mutex mu_;
  Dialect dialect_;
};

using HelmPtr = std::shared_ptr<Helm>;

/// The Helm for a state file of a run: the dialect of `versions`' choice for
/// the program `binary` (asked once per run in auto mode, which can fail).
errors::Result<HelmPtr> openHelm(ExecutorPtr exec, const std::string& binary,
                                 const HelmVersionsPtr& versions, const std::string& kubeContext,
                                 LoggerPtr logger);

}  // namespace helmexec
