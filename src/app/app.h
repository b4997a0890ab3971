// The application driver: finds the state files of a command run, enters the
// directory of each, loads it, follows nested state files and hands every
// loaded state to the command's action.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/error.h"
#include "helmexec/helm.h"
#include "helmexec/logger.h"
#include "host/host.h"
#include "load/state_file.h"
#include "model/records.h"
#include "shard/shard.h"

namespace app {

/// Opens the Helm of the state file being visited (asking the program its
/// version, once per run in auto mode): an action that runs no Helm never calls it.
using OpenHelmFn = std::function<errors::Result<helmexec::HelmPtr>()>;
/// The action for one state file: (processed, errors).
using ConvergeFn =
    std::function<std::pair<bool, errors::Errors>(model::HelmState&, const OpenHelmFn&)>;
/// The action for one state file after selector filtering: its errors.
using FilteredConvergeFn = std::function<errors::Errors(model::HelmState&, const OpenHelmFn&)>;

/// A selected release of a sharded run and the slice (0-based) it is in.
struct PlannedRelease {
  std::string stateFile, ns, name;
  int slice = 0;
};
/// Every selected release of the run, sliced; `selection` identifies the
/// inputs (environment, releases, charts, versions), so that reports of
/// slices of different inputs can be told apart.
struct ShardPlan {
  int count = 1;
  std::vector<PlannedRelease> releases;
  std::string selection;
};

struct App {
  std::string KubeContext;
  bool Reverse = false;
  std::string Env;
  std::string Namespace;
  std::vector<std::string> Selectors;
  /// Adds to the selection every release the selected ones need.
  bool IncludeNeeds = false;
  /// --shard: the filtered traversal works only on this slice of the selection.
  std::optional<shard::Slice> Shard;
  /// What the run keeps until it ends (a sharded run's own repository files).
  std::shared_ptr<const void> runScoped;
  /// Told the plan of a sharded run before any release of it is worked on.
  std::function<void(const ShardPlan&)> onShardPlan;

  /// Files, Helm executors and the logger: the traversal reaches the outside only here.
  host::Host host;

  /// Visits every state file found for fileOrDir ("" means the default names).
  /// Returns the first error, or NoMatchingQuaydeckError when nothing was processed.
  errors::Status VisitDesiredStates(const std::string& fileOrDir, const ConvergeFn& converge);
  /// The same, with the releases filtered by Selectors and checked for repeated names.
  errors::Status VisitDesiredStatesWithReleasesFiltered(const std::string& fileOrDir,
                                                        const FilteredConvergeFn& converge);

  /// Loads every state file as the filtered traversal does (selectors,
  /// needs checks), runs no action, and slices the selection into `count`.
  errors::Result<ShardPlan> PlanShards(const std::string& fileOrDir, int count);
  /// Says that this run's slice holds none of the `selected` releases.
  void noteEmptySlice(size_t selected) const;

  /// The state-file paths for specifiedPath, sorted; may be empty for a directory.
  errors::Result<std::vector<std::string>> findDesiredStateFiles(const std::string& specifiedPath);
  /// Runs do_ with each state file's name inside that file's directory.
  errors::Status visitStateFiles(const std::string& fileOrDir,
                                 const std::function<errors::Status(const std::string&)>& do_);
  /// Runs do_ with dir as the working directory, restoring the previous one.
  errors::Status within(const std::string& dir, const std::function<errors::Status()>& do_);
  /// What loading each state file is told by the run's options.
  state::LoadOptions loadOptions() const;

 private:
  errors::Status visitOne(const std::string& file, const ConvergeFn& converge, bool& noMatch);
  errors::Status visitNested(const model::HelmState& st, const ConvergeFn& converge, bool& noMatch);
  /// The filtered traversal; with `keep`, only the releases whose identity it
  /// holds stay, and a state file left without any is not handed to the action.
  errors::Status visitFiltered(const std::string& fileOrDir, const FilteredConvergeFn& converge,
                               const std::set<std::string>* keep);
  errors::Status visitShard(const std::string& fileOrDir, const FilteredConvergeFn& converge);
  /// The identity a release has in a sharded run (its file as shown from `top`).
  std::string identityOf(const model::HelmState& st, const model::ReleaseSpec& r,
                         const std::string& top) const;

  // Absolute paths of the state files being visited, outermost first: a file
  // met again while its own visit is open is a nesting cycle.
  std::vector<std::string> visiting_;
};

/// Removes the state's temporary files, prints every error behind "err: " on
/// standard output and returns the first one.
errors::Status clean(const model::HelmState& st, errors::Errors errs);

}  // namespace app
