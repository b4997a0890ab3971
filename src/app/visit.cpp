// The walk over state files: load each, recurse into nested ones, act on the leaves.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>

#include "app/app.h"
#include "app/errors.h"
#include "app/signal_watcher.h"
#include "load/create.h"
#include "load/environment_load.h"
#include "load/state_file.h"
#include "plan/plan.h"
#include "plan/registries.h"
#include "selection/needs.h"
#include "selection/release_filters.h"

namespace app {

namespace {

// Keeps the chain of open visits for cycle detection, popping on every exit.
class VisitGuard {
 public:
  // Guards nest with the recursion, so the entry the destructor pops is the one pushed here.
  VisitGuard(std::vector<std::string>& chain, std::string path) : chain_(chain) {
    chain_.push_back(std::move(path));
  }
  ~VisitGuard() { chain_.pop_back(); }
  // A copy would pop the chain twice for a single push.
  VisitGuard(const VisitGuard&) = delete;
  VisitGuard& operator=(const VisitGuard&) = delete;

 private:
  std::vector<std::string>& chain_;
};

}  // namespace

state::LoadOptions App::loadOptions() const {
  // The values are matched by position, so their order here must follow that of `LoadOptions`.
  return {host.files, host.logger,         host.secretsHelm(),    Env, Namespace, KubeContext,
          Reverse,    state::clusterKeyOf, state::ResolveClusters};
}

// One matching file is enough to clear the flag for the whole call. A failure is returned before
// the flag is looked at, so it is never hidden behind a no-match error. `visitNested` calls this
// again for each nested path, each time with a flag of its own.
errors::Status App::VisitDesiredStates(const std::string& fileOrDir, const ConvergeFn& converge) {
  bool noMatchInQuaydecks = true;
  auto st = visitStateFiles(fileOrDir, [&](const std::string& file) {
    return visitOne(file, converge, noMatchInQuaydecks);
  });
  if (!st) return st;
  if (noMatchInQuaydecks) return errors::fail(NewNoMatchingQuaydeckError(Selectors, Env));
  return {};
}

errors::Status App::visitOne(const std::string& file, const ConvergeFn& converge, bool& noMatch) {
  auto absPath = host.files->abs(file);
  if (!absPath) return errors::fail(absPath.error());
  // Paths are compared in absolute form because the working directory changes during the walk.
  // Only open visits count: a including b including a fails with `a -> b -> a`, while two siblings
  // may include the same file. The check must come before the guard, or the file would find
  // itself.
  if (std::find(visiting_.begin(), visiting_.end(), *absPath) != visiting_.end())
    return errors::fail(
        fmt::format("state file {} includes itself through nested state files: {} -> {}", *absPath,
                    fmt::join(visiting_, " -> "), *absPath));
  VisitGuard guard(visiting_, *absPath);

  auto st = state::loadStateFile(loadOptions(), file);
  if (!st) {
    // A state file that does not declare the requested environment is skipped.
    if (const auto* le = errors::errorAs<state::StateLoadError>(st.error());
        le && errors::errorAs<state::UndefinedEnvError>(le->Cause))
      return {};
    // Wrapped as a ShownError so that `visitNested` hands it up without adding a prefix at each
    // level.
    if (errors::errorAs<state::OptionClash>(st.error()))
      return errors::fail(NewShownError(*host.clock, st.error().message()));
    return errors::fail(st.error());
  }
  signalWatcher().arm();
  // A state that lists nested files only leads to them; its own releases are never converged.
  if (!st->Quaydecks.empty()) return visitNested(*st, converge, noMatch);

  auto executed = state::renderReleases(std::move(*st));
  if (!executed) return errors::fail(executed.error());
  // These checks come before converge, so a state that breaks a rule never gets to open a Helm.
  if (auto needs = state::CheckNeeds(executed->Releases); !needs)
    return errors::fail(fmt::format("in \"{}\": {}", file, needs.error().message()));
  if (auto keys = state::CheckLifecycleKeys(*executed); !keys)
    return errors::fail(fmt::format("in \"{}\": {}", file, keys.error().message()));
  if (auto versioned = state::CheckOciVersions(*executed); !versioned)
    return errors::fail(fmt::format("in \"{}\": {}", file, versioned.error().message()));
  auto [processed, errs] = converge(*executed, [this] { return host.helm(KubeContext); });
  if (processed) noMatch = false;
  return clean(*executed, std::move(errs));
}

errors::Status App::visitNested(const model::HelmState& st, const ConvergeFn& converge,
                                bool& noMatch) {
  // Counted apart from `noMatch`: a nested path without a match is tolerated, and if none matches,
  // the caller's flag stays as it was and the outermost call reports it.
  bool noMatchInSubQuaydecks = true;
  for (const auto& path : st.Quaydecks) {
    auto sub = VisitDesiredStates(path, converge);
    if (sub) {
      noMatchInSubQuaydecks = false;
    } else if (errors::errorAs<ShownError>(sub.error())) {
      return sub;
    } else if (!errors::errorAs<NoMatchingQuaydeckError>(sub.error())) {
      // Prefixes pile up with depth, as in `failed processing x: failed processing y: boom`.
      return errors::fail(fmt::format("failed processing {}: {}", path, sub.error().message()));
    }
  }
  if (!noMatchInSubQuaydecks) noMatch = false;
  return clean(st, {});
}

errors::Status App::visitFiltered(const std::string& fileOrDir, const FilteredConvergeFn& converge,
                                  const std::set<std::string>* keep) {
  // Taken before the walk changes directory, so identities are worked out from the same starting
  // point for every file.
  const std::string top = keep ? host.files->getwd().value_or("") : "";
  return VisitDesiredStates(
      fileOrDir,
      [&](model::HelmState& st, const OpenHelmFn& helm) -> std::pair<bool, errors::Errors> {
        if (!Selectors.empty()) {
          if (auto f = state::FilterReleases(st, Selectors, IncludeNeeds); !f)
            return {false, {f.error()}};
        }
        // Counted after the selectors but before `keep`, so two releases of the same name are
        // reported even if they belong to different slices.
        std::map<std::string, int> counts;
        for (const auto& r : st.Releases) ++counts[r.Name];
        for (const auto& [name, n] : counts) {
          if (n > 1)
            return {
                false,
                {errors::Errors::value_type(fmt::format(
                    "duplicate release \"{}\" found: there were {} releases named \"{}\" matching "
                    "specified selector",
                    name, n, name))}};
        }
        if (keep) {
          std::erase_if(st.Releases, [&](const model::ReleaseSpec& r) {
            return !keep->contains(identityOf(st, r, top));
          });
          // Nothing of this slice here: its repositories and hooks are for
          // the slices that hold its releases.
          if (st.Releases.empty()) return {false, {}};
        }
        // Without `keep`, converge also runs when the selectors left no release; the result below
        // then counts as unprocessed.
        errors::Errors errs = converge(st, helm);
        // Braces evaluate left to right, so `errs.empty()` is read before `errs` is moved.
        return {errs.empty() && !st.Releases.empty(), std::move(errs)};
      });
}

errors::Status App::VisitDesiredStatesWithReleasesFiltered(const std::string& fileOrDir,
                                                           const FilteredConvergeFn& converge) {
  // A null `keep` turns off the narrowing to a slice, so every selected release is handled.
  if (!Shard) return visitFiltered(fileOrDir, converge, nullptr);
  return visitShard(fileOrDir, converge);
}

}  // namespace app
