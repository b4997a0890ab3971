// The one seam between the tool and the outside: the file system, the making
// of Helm executors, the logger (which redacts secrets) and the clock. The
// traversal and the state operations reach the outside only through a Host;
// tests give it a MemoryFileSystem, recording executors and a FixedClock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "helmexec/helmexec.h"
#include "helmexec/logger.h"
#include "host/clock/clock.h"
#include "host/files/file_system.h"

namespace host {

/// Makes the Helm executor for one state file.
using NewHelmFn =
    std::function<helmexec::InterfacePtr(helmexec::LoggerPtr, const std::string& kubeContext)>;

struct Host {
  std::shared_ptr<FileSystem> files = machineFiles();
  helmexec::LoggerPtr logger;  // may be null: nothing is logged
  NewHelmFn newHelm;
  /// The time the run shows: the message log's dates, the run report's readings.
  std::shared_ptr<const Clock> clock = systemClock();

  /// A Helm executor for kubeContext, logging to this host's logger.
  helmexec::InterfacePtr helm(const std::string& kubeContext) const;
};

}  // namespace host
