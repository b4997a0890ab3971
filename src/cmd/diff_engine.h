// Which engine compares releases for diff and apply: Helm's diff plug-in or
// the built-in one, and where the built-in engine's results go.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "cli/context.h"
#include "cli/flag.h"
#include "diff/render.h"
#include "errors/error.h"
#include "helmexec/helm.h"
#include "model/records.h"
#include "ops/builtin_diff.h"
#include "report/run_report.h"

namespace cmd {

/// The releases compared by the built-in engine in one run, for `diff --output json`.
class DiffDocument {
 public:
  void add(diff::ReleaseDiff r);
  /// The JSON document of everything added, in the order added.
  std::string json() const;

 private:
  mutable std::mutex mu_;
  std::vector<diff::ReleaseDiff> releases_;
};

/// The diff engine options of diff and apply, read once from the command line.
struct DiffEngineOptions {
  std::string engine;  ///< --diff-engine, else $QUAYDECK_DIFF_ENGINE; empty: the default
  std::string from;    ///< where `engine` came from, for its error
  int context = 5;     ///< --context
  std::shared_ptr<report::RunReport> report;  ///< the run report, or null
  static DiffEngineOptions of(const cli::Context& c);
};

/// --diff-engine and --context of diff and apply.
cli::Flag diffEngineFlag();
cli::Flag contextFlag();

/// The engine for this state file: nullopt for the plug-in, else the built-in
/// engine's settings (context, colour on a terminal, results to the run
/// report and to `doc` when given). The default is auto, plugin when the run
/// writes Helm 2's forms; auto takes the plug-in when `helm plugin list`
/// (asked once per run) shows it, and the built-in engine for `doc`.
errors::Result<std::optional<state::BuiltinDiff>> chooseDiffEngine(
    const DiffEngineOptions& o, const model::HelmState& st, helmexec::Helm& helm,
    std::shared_ptr<DiffDocument> doc = nullptr);

/// Whether `helm plugin list` output lists a plug-in called `name`.
bool listsPlugin(const std::string& pluginList, const std::string& name);

}  // namespace cmd
