// One release's hooks: run when the tool reaches one of their events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"
#include "helmexec/logger.h"
#include "helmexec/runner.h"
#include "model/environment.h"
#include "model/records.h"
#include "value/value.h"

namespace event {

/// Hooks of one release for one event; built afresh for each Trigger.
struct ReleaseHooks {
  helmexec::RunnerPtr Runner;  // a ShellRunner in BasePath when left empty
  std::vector<model::Hook> Hooks;
  std::string BasePath;       // directory of the state file
  std::string StateFilePath;  // the state file's path
  std::string Namespace;      // namespace given to templates
  model::Environment Env;
  model::ReadFileFn ReadFile;
  helmexec::LoggerPtr Logger;
  /// NAME=VALUE entries set for the hooks' commands over the tool's
  /// environment (the release's cluster), when the bus makes its runner.
  std::vector<std::string> Variables = {};

  /// Runs, in order, every hook listed for `evt`; true when at least one ran
  /// and none failed. The first failing hook ends the event. Entries of
  /// `context` join the template data, replacing built-ins of the same key.
  errors::Result<bool> Trigger(const std::string& evt, const value::Map& context);
};

}  // namespace event
