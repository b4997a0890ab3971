// The built-in diff engine: what an upgrade would change, from the deployed
// manifest and the manifest of a server-side dry-run of that upgrade, with no
// plug-in involved.
#pragma once

#include <functional>
#include <string>

#include "diff/render.h"
#include "errors/error.h"
#include "helmexec/helm.h"
#include "load/types.h"
#include "plan/plan.h"

namespace state {

struct BuiltinDiff {
  int context = 5;     // unchanged lines around each change
  bool color = false;  // red removed, green added
  bool print = true;   // each release's text through the logger
  /// Each compared release, from the worker that compared it (may run in
  /// parallel); unset: none.
  std::function<void(const diff::ReleaseDiff&)> onRelease;
};

/// The hint added to a dry-run refused by a Helm older than 3.13.
inline constexpr const char* kDryRunTooOld =
    "the built-in diff engine needs Helm 3.13 or later (or Helm 4) for --dry-run=server: "
    "install the diff plug-in and use --diff-engine plugin";

/// Compares `r` (namespace already settled) as deployed with what the upgrade
/// of `plan` would deploy; no plan: a release whose `installed` is false,
/// whose deployed objects are all removed (none when it does not exist). A
/// release that does not exist yet has every object added. A failure of
/// either Helm run is returned with Helm's message.
errors::Result<diff::ReleaseDiff> builtinDiffRelease(const HelmState& st, helmexec::Helm& helm,
                                                     const ReleaseSpec& r, const ReleasePlan* plan,
                                                     bool suppressSecrets, const BuiltinDiff& opts);

}  // namespace state
