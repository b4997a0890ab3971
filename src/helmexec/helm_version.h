// Which Helm's command forms the executors write: Helm 2's, 3's or 4's, or
// whichever the program itself reports (the command line's default).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "errors/error.h"
#include "helmexec/decryptions.h"
#include "helmexec/logger.h"
#include "helmexec/runner.h"

namespace helmexec {

class Executor;

/// kAskHelm stands for "auto": the program's own `version --short` decides.
inline constexpr int kAskHelm = 0;

/// How long the version probe may take and how much of its answer is read: a
/// Helm that stalls (Helm 2 reaching for its server) or floods must not hold
/// the run.
inline constexpr Bounds kProbeBounds{std::chrono::seconds(5), 64 * 1024};

/// Parses a --helm-version value: "2", "3", "4" or "auto" (kAskHelm).
errors::Result<int> parseHelmVersion(const std::string& text);

/// The major version in the output of `helm version --short` ("v3.17.3+g..."; Helm 2
/// prints "Client: v2..." first): 2, 3 or 4; otherwise an error quoting the
/// output and `asked`, the command line that printed it.
errors::Result<int> majorFromVersionOutput(const std::string& output,
                                           const std::string& asked = "helm version --short");

/// The one hint line added to a failure of a run that wrote Helm 2 forms, when
/// Helm's output shows it rejected one of them; empty otherwise.
std::string helm2FormsHint(const std::string& output);

/// The choice for one run of the tool, shared by all of its executors: the
/// requested version, the answers of the programs asked (each program once),
/// and the warnings shown so far (each text once).
class HelmVersions {
 public:
  explicit HelmVersions(int requested = 2, Bounds probe = kProbeBounds)
      : requested_(requested), probe_(probe) {}

  int requested() const { return requested_; }
  /// The major version whose forms to write for `binary`. In auto mode the
  /// first call per program asks it through `exec` (which runs `binary`), within the probe's
  /// bounds, without reaching a cluster: `version --short --client` (Helm 2
  /// would ask its server without --client), and `version --short` when the
  /// program has no --client (Helm 4). The answer, or the failure, is kept for
  /// the rest of the run.
  errors::Result<int> forProgram(const std::string& binary, Executor& exec);
  /// Logs `msg` at warn level the first time this run meets it.
  void warnOnce(Logger& logger, const std::string& msg);
  /// The run's secrets files decrypted so far, and its secrets plug-ins.
  Decryptions& decryptions() { return decryptions_; }

 private:
  const int requested_;
  const Bounds probe_;
  std::mutex mu_;
  std::map<std::string, errors::Result<int>> asked_;
  std::set<std::string> warned_;
  Decryptions decryptions_;
};

using HelmVersionsPtr = std::shared_ptr<HelmVersions>;

}  // namespace helmexec
