// The one seam between the tool and the outside: the file system, the making
// of Helm executors and the logger (which redacts secrets). The traversal and
// the state operations reach the outside only through a Host; tests give it a
// MemoryFileSystem and recording executors.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "helmexec/helmexec.h"
#include "helmexec/logger.h"
#include "host/files/file_system.h"

namespace host {

/// Makes the Helm executor for one state file.
using NewHelmFn =
    std::function<helmexec::InterfacePtr(helmexec::LoggerPtr, const std::string& kubeContext)>;

struct Host {
  std::shared_ptr<FileSystem> files = machineFiles();
  helmexec::LoggerPtr logger;  // may be null: nothing is logged
  NewHelmFn newHelm;

  /// A Helm executor for kubeContext, logging to this host's logger.
  helmexec::InterfacePtr helm(const std::string& kubeContext) const;
};

}  // namespace host
