// Which Helm's command forms the executors write: Helm 2's (the default), 3's
// or 4's, or whichever the program itself reports.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "errors/error.h"
#include "helmexec/logger.h"
#include "helmexec/runner.h"

namespace helmexec {

/// kAskHelm stands for "auto": the program's own `version --short` decides.
inline constexpr int kAskHelm = 0;

/// Parses a --helm-version value: "2", "3", "4" or "auto" (kAskHelm).
errors::Result<int> parseHelmVersion(const std::string& text);

/// The major version in the output of `helm version --short` ("v3.17.3+g..."; Helm 2
/// prints "Client: v2..." first): 2, 3 or 4; otherwise an error quoting the output.
errors::Result<int> majorFromVersionOutput(const std::string& output);

/// The one hint line added to a failure of a run that wrote Helm 2 forms, when
/// Helm's output shows it rejected one of them; empty otherwise.
std::string helm2FormsHint(const std::string& output);

/// The choice for one run of the tool, shared by all of its executors: the
/// requested version, the answers of the programs asked (each program once),
/// and the warnings shown so far (each text once).
class HelmVersions {
 public:
  explicit HelmVersions(int requested = 2) : requested_(requested) {}

  int requested() const { return requested_; }
  /// The major version whose forms to write for `binary`. In auto mode the
  /// first call per program runs `binary version --short` through `runner`;
  /// its answer, or its failure, is kept for the rest of the run.
  errors::Result<int> forProgram(const std::string& binary, Runner& runner, Logger& logger);
  /// Logs `msg` at warn level the first time this run meets it.
  void warnOnce(Logger& logger, const std::string& msg);

 private:
  const int requested_;
  std::mutex mu_;
  std::map<std::string, errors::Result<int>> asked_;
  std::set<std::string> warned_;
};

using HelmVersionsPtr = std::shared_ptr<HelmVersions>;

}  // namespace helmexec
