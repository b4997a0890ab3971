// The one seam between the tool and the outside: the file system, the Helm
// program and its executor, the logger (which redacts secrets) and the clock.
// The traversal and the state operations reach the outside only through a
// Host; tests give it a MemoryFileSystem, a recording executor and a FixedClock.
#pragma once

#include <memory>
#include <string>

#include "helmexec/executor.h"
#include "helmexec/helm.h"
#include "helmexec/helm_version.h"
#include "helmexec/logger.h"
#include "host/clock/clock.h"
#include "host/files/file_system.h"

namespace host {

struct Host {
  std::shared_ptr<FileSystem> files = machineFiles();
  helmexec::LoggerPtr logger;  // may be null: nothing is logged
  /// The Helm program of the run (--helm-binary, else "helm"): the key under
  /// which its version is asked once.
  std::string helmBinary = "helm";
  /// Runs every Helm command of the run, environment secrets included.
  helmexec::ExecutorPtr executor;
  /// Which Helm's forms to write, and the run's once-only warnings.
  helmexec::HelmVersionsPtr versions = std::make_shared<helmexec::HelmVersions>();
  /// The time the run shows: the message log's dates, the run report's readings.
  std::shared_ptr<const Clock> clock = systemClock();

  /// The Helm of a state file, for kubeContext: in auto mode the program is
  /// asked its version once per run, which can fail.
  errors::Result<helmexec::HelmPtr> helm(const std::string& kubeContext) const;
  /// The Helm that decrypts environment secrets while a state file loads:
  /// the same program, no kube context and no extra options; null without
  /// an executor.
  helmexec::HelmPtr secretsHelm() const;
};

}  // namespace host
