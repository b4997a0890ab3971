// apply: diff every release, then sync only those that changed or must go.
#include <fmt/format.h>

#include <set>

#include "cmd/ask.h"
#include "cmd/cmd.h"
#include "cmd/command.h"
#include "cmd/diff_engine.h"
#include "cmd/sync_steps.h"
#include "ops/diff.h"
#include "ops/sync.h"
#include "plan/values.h"

namespace cmd {

namespace {

std::string applyQuestion(const std::vector<model::ReleaseSpec>& updated,
                          const std::vector<model::ReleaseSpec>& deleted) {
  std::vector<std::string> lines;
  for (const auto& r : updated) lines.push_back(fmt::format("  {} ({}) UPDATED", r.Name, r.Chart));
  for (const auto& r : deleted) lines.push_back(fmt::format("  {} ({}) DELETED", r.Name, r.Chart));
  return affectedReleasesQuestion(lines, "apply", "changes");
}

// Puts `keep` in place of the state's releases. The temporary files of the
// releases left out would no longer reach the state's clean-up, so they are
// removed here; copies share their handle on those files, which tells who
// stays.
errors::Errors replaceReleases(model::HelmState& st, std::vector<model::ReleaseSpec> keep) {
  std::set<const model::GeneratedFiles*> kept;
  for (const auto& r : keep) kept.insert(r.generatedValues.get());
  model::HelmState dropped;
  dropped.files = st.files;
  for (const auto& r : st.Releases)
    if (!kept.contains(r.generatedValues.get())) dropped.Releases.push_back(r);
  st.Releases = std::move(keep);
  return state::Clean(dropped);
}

struct ApplyOptions {
  ReleaseOptions run;
  bool suppressSecrets, skipRepoUpdate;
  DiffEngineOptions engine;
};

errors::Errors applyAction(const ApplyOptions& o, model::HelmState& st, helmexec::Helm& helm,
                           app::Context& ctx) {
  if (o.skipRepoUpdate && st.logger)
    st.logger->warn("--skip-repo-update has been deprecated. Provide --skip-deps instead.");
  if (auto errs = depsAndPrepareHooks(o.run.skipDeps || o.skipRepoUpdate, st, helm, ctx, "apply");
      !errs.empty())
    return errs;

  // Each release is planned once: what the diff was shown is what the sync
  // installs (its values written, its secrets decrypted, once).
  state::PlansByRelease plans;
  auto engine = chooseDiffEngine(o.engine, st, helm);
  if (!engine) return {engine.error()};
  auto [releases, errs] =
      executeDiffCommand(o.run, st, helm, true, o.suppressSecrets,
                         /*cleanupHooks=*/false, &plans, *engine ? &**engine : nullptr);
  auto toDelete = state::DetectReleasesToBeDeleted(st, helm);
  // A failed check goes first: the run's exit status is that of its first
  // error, and a failure must not read as "changes found".
  if (!toDelete) errs.insert(errs.begin(), toDelete.error());
  if (!state::onlyChanges(errs)) return errs;

  if (releases.empty() && toDelete->empty()) {
    if (st.logger) {
      st.logger->info("");
      st.logger->info("No affected releases");
    }
    return errs;
  }
  // No answer ends the run; the state's clean-up still removes the diff's
  // temporary files (decrypted secrets among them).
  if (o.run.interactive) {
    auto yes = askForConfirmation(applyQuestion(releases, *toDelete));
    if (!yes) return {yes.error()};
    if (!*yes) return errs;
  }

  std::vector<model::ReleaseSpec> affected = std::move(releases);
  affected.insert(affected.end(), toDelete->begin(), toDelete->end());
  auto cleanErrs = replaceReleases(st, std::move(affected));
  auto syncErrs = executeSyncCommand(o.run, st, helm, &plans);
  syncErrs.insert(syncErrs.end(), cleanErrs.begin(), cleanErrs.end());
  return syncErrs;
}

}  // namespace

cli::Command applyCommand() {
  return command(
      "apply", "apply all resources from state file only when there are changes",
      {valuesFlag(), concurrencyFlag(), argsFlag(),
       cli::BoolFlag("suppress-secrets", "",
                     "suppress secrets in the diff output. highly recommended to specify on "
                     "CI/CD use-cases"),
       cli::BoolFlag("skip-repo-update", "",
                     "skip running `helm repo update` on repositories declared in quaydeck"),
       skipDepsFlag(), includeNeedsFlag(), diffEngineFlag(), contextFlag()},
      [](cli::Context& c) {
        const ApplyOptions o{ReleaseOptions::of(c), c.Bool("suppress-secrets"),
                             c.Bool("skip-repo-update"), DiffEngineOptions::of(c)};
        return findAndIterateOverDesiredStatesUsingFlags(
            c, [o](model::HelmState& st, helmexec::Helm& helm, app::Context& ctx) {
              return applyAction(o, st, helm, ctx);
            });
      });
}

}  // namespace cmd
