// One plan per release: everything Helm is told about it (namespace, chart,
// values, resolved settings) and the temporary files and decrypted secrets
// behind that, made once and then written as the arguments of whichever
// operation runs.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "errors/error.h"
#include "helmexec/forms.h"
#include "helmexec/helm.h"
#include "load/types.h"

namespace state {

/// Which operations a plan serves: the state's namespace overrides every
/// release's for the operations on the cluster, not for rendering charts.
enum class PlanFor { Cluster, Chart };

struct PlanRequest {
  PlanFor purpose = PlanFor::Cluster;
  /// Values files appended after the release's own (--values ABS each).
  std::vector<std::string> additionalValues = {};
  /// Only a missing additional file is an error (one that cannot be examined
  /// is left to Helm); otherwise any failure to examine it is.
  bool onlyMissingAdditional = false;
  /// A failure of the release's own values stops the plan before the
  /// additional files are checked.
  bool stopAtValuesError = false;
};

struct ReleasePlan {
  /// The state's entry the plan was made for (its temporary files are
  /// recorded on it).
  const ReleaseSpec* release = nullptr;
  /// Where its commands go (releaseCluster).
  std::optional<helmexec::Cluster> cluster;
  /// Name, chart as Helm reads it, namespace, values arguments.
  helmexec::ReleaseForm form;
  helmexec::UpgradeSettings upgrade;
  helmexec::DiffSettings diff;
};

/// Plans made once and used again later in the run (the diff of apply's
/// first step, for its sync), by the temporary-file handle that the planned
/// release shares with its copies; the plans' release pointers are not kept.
using PlansByRelease = std::map<const GeneratedFiles*, ReleasePlan>;

/// The plan of `release` (the state's entry), or every error met while
/// making it (values files, secrets, additional files).
std::expected<ReleasePlan, errors::Errors> planRelease(const HelmState& st, helmexec::Helm& helm,
                                                       const ReleaseSpec& release,
                                                       const PlanRequest& req);

/// The first key of `st` that names a cluster beyond helmDefaults.kubeContext,
/// as an error message names it ("helmDefaults.kubeconfig",
/// "environments.prod.kubeContext", "kubeContext of release \"web\""): the
/// selected environment's, helmDefaults' or a release's kubeContext or
/// kubeconfig. Empty when there is none: the file's Helm commands are those
/// of a file without clusters per release.
std::string clusterKeyOf(const HelmState& st);

/// In a file that names clusters (clusterKeyOf), gives every release its
/// cluster: each of kubeContext and kubeconfig its own, else the selected
/// environment's, else helmDefaults'; a relative kubeconfig is taken against
/// the state file's directory. Other files are left as they are.
void ResolveClusters(HelmState& st);

/// The cluster of a release of a resolved state (ResolveClusters); none when
/// it names neither key, so that its commands are as they always were.
std::optional<helmexec::Cluster> releaseCluster(const ReleaseSpec& release);

/// helm's dialect for the commands of `release`.
helmexec::Dialect releaseDialect(const helmexec::Helm& helm, const ReleaseSpec& release);

/// The variables that show a release's hooks its cluster (HELM_KUBECONTEXT,
/// KUBECONFIG), as Helm's plug-ins get them; none for a release without one.
std::vector<std::string> clusterEnvironment(const ReleaseSpec& release);

/// The release's settings over the state's helmDefaults: a release's value
/// replaces the default entirely (devel, timeout, createNamespace); a
/// default's true is not switched off by the release (verify, wait, force,
/// recreatePods).
helmexec::UpgradeSettings upgradeSettings(const HelmState& st, const ReleaseSpec& release,
                                          const std::string& ns);

/// Checks the lifecycle keys of the state's releases over its helmDefaults:
/// serverSide is true, false or auto, and an effective serverSide: true does
/// not go with force.
errors::Status CheckLifecycleKeys(const HelmState& st);

/// The namespace Helm keeps the release in: the state's namespace, which
/// overrides every release's on the cluster, else the release's own ("" for
/// Helm's current namespace).
std::string releaseNamespace(const HelmState& st, const ReleaseSpec& release);

/// Appends "--values ABS" for each additional values file, whatever happens,
/// and returns the errors met (on the state's file system): a path that cannot
/// be made absolute, and one that cannot be examined (with onlyMissing: only
/// one that does not exist).
errors::Errors appendValuesFiles(const HelmState& st, const std::vector<std::string>& files,
                                 helmexec::Flags& flags, bool onlyMissing);

}  // namespace state
