/*
 * Works out what a Helm call for one release needs: cluster, namespace, upgrade settings, chart
 * and values flags, merged from the release, the selected environment and helmDefaults.
 * ResolveClusters writes the winning cluster settings into the releases, and releaseCluster and
 * its callers read only the release, so it has to run before them for the environment and the
 * defaults to count. planRelease then gathers the parts into a plan or returns the errors.
 * CheckLifecycleKeys is a separate check that planRelease does not call.
 */
#include "plan/plan.h"

#include <fmt/format.h>

#include "fs/error.h"
#include "plan/paths.h"
#include "plan/registries.h"
#include "plan/values.h"

namespace state {

namespace {

// The release's own value replaces the default entirely.
template <class T>
T overriding(const std::optional<T>& own, T fallback) {
  // An explicit false counts as set, so it beats a default of true.
  return own.has_value() ? *own : fallback;
}

// A default's true is not switched off by the release.
bool either(const std::optional<bool>& own, bool fallback) {
  return own.value_or(false) || fallback;
}

}  // namespace

namespace {

// Null when the current environment has no entry. The pointer leads into st.Environments and is
// valid only as long as that entry is.
const EnvironmentSpec* selectedEnvironment(const HelmState& st) {
  auto it = st.Environments.find(st.Env.Name);
  return it == st.Environments.end() ? nullptr : &it->second;
}

// Returns a reference to one of its arguments, so they must outlive the use of the result. The
// last one is returned even when empty.
const std::string& firstSet(const std::string& a, const std::string& b, const std::string& c) {
  return !a.empty() ? a : !b.empty() ? b : c;
}

}  // namespace

// Names the first setting that selects a cluster, such as "environments.prod.kubeContext", or
// returns an empty string. A kubeContext in helmDefaults does not count by itself, and
// ResolveClusters then leaves the releases as they are.
std::string clusterKeyOf(const HelmState& st) {
  auto keyOf = [](const std::string& context, const std::string& kubeconfig) {
    // With both set, the context is the one named.
    return !context.empty() ? "kubeContext" : !kubeconfig.empty() ? "kubeconfig" : "";
  };
  if (const EnvironmentSpec* env = selectedEnvironment(st)) {
    if (std::string key = keyOf(env->KubeContext, env->Kubeconfig); !key.empty())
      return fmt::format("environments.{}.{}", st.Env.Name, key);
  }
  if (!st.HelmDefaults.Kubeconfig.empty()) return "helmDefaults.kubeconfig";
  for (const ReleaseSpec& r : st.Releases) {
    if (std::string key = keyOf(r.KubeContext, r.Kubeconfig); !key.empty())
      return fmt::format("{} of release \"{}\"", key, r.Name);
  }
  return "";
}

void ResolveClusters(HelmState& st) {
  if (clusterKeyOf(st).empty()) return;
  // Stands in for a missing environment: its empty fields let firstSet fall through to the
  // defaults.
  static const EnvironmentSpec none;
  const EnvironmentSpec* found = selectedEnvironment(st);
  const EnvironmentSpec& env = found ? *found : none;
  const HelmSpec& d = st.HelmDefaults;
  for (ReleaseSpec& r : st.Releases) {
    // Context and kubeconfig are resolved independently, so a release with its own context can
    // still take the environment's kubeconfig.
    r.KubeContext = firstSet(r.KubeContext, env.KubeContext, d.KubeContext);
    r.Kubeconfig = firstSet(r.Kubeconfig, env.Kubeconfig, d.Kubeconfig);
    // Helm, its plug-ins and the hooks read it from where they run.
    if (!r.Kubeconfig.empty()) r.Kubeconfig = normalizePath(st, r.Kubeconfig);
  }
}

std::optional<helmexec::Cluster> releaseCluster(const ReleaseSpec& r) {
  // No value, rather than an empty cluster, tells planRelease to stay with the executor it was
  // given.
  if (r.KubeContext.empty() && r.Kubeconfig.empty()) return std::nullopt;
  return helmexec::Cluster{r.KubeContext, r.Kubeconfig};
}

helmexec::Dialect releaseDialect(const helmexec::Helm& helm, const ReleaseSpec& release) {
  return helmexec::onCluster(helm.dialect(), releaseCluster(release));
}

std::vector<std::string> clusterEnvironment(const ReleaseSpec& r) {
  auto c = releaseCluster(r);
  return c ? helmexec::environmentOf(*c) : std::vector<std::string>{};
}

std::string releaseNamespace(const HelmState& st, const ReleaseSpec& release) {
  return st.Namespace.empty() ? release.Namespace : st.Namespace;
}

// `ns` is the namespace the caller has settled on, which may differ from r.Namespace. When it is
// empty, createNamespace is off whatever the settings say.
helmexec::UpgradeSettings upgradeSettings(const HelmState& st, const ReleaseSpec& r,
                                          const std::string& ns) {
  const HelmSpec& d = st.HelmDefaults;
  helmexec::UpgradeSettings s;
  s.version = r.Version;
  s.devel = overriding(r.Devel, d.Devel);
  s.verify = either(r.Verify, d.Verify);
  s.wait = either(r.Wait, d.Wait);
  s.timeout = overriding(r.Timeout, d.Timeout);
  s.force = either(r.Force, d.Force);
  s.recreatePods = either(r.RecreatePods, d.RecreatePods);
  // The default is true: a namespace a release names is made when missing.
  s.createNamespace =
      !ns.empty() && overriding(r.CreateNamespace, d.CreateNamespace.value_or(true));
  s.rollbackOnFailure = overriding(r.RollbackOnFailure, d.RollbackOnFailure.value_or(false));
  s.cleanupOnFail = overriding(r.CleanupOnFail, d.CleanupOnFail.value_or(false));
  s.waitForJobs = overriding(r.WaitForJobs, d.WaitForJobs.value_or(false));
  s.takeOwnership = overriding(r.TakeOwnership, d.TakeOwnership.value_or(false));
  // An empty string means that neither the release nor the defaults set it.
  s.serverSide = overriding(r.ServerSide, d.ServerSide.value_or(""));
  return s;
}

// Stops at the first problem. The defaults are checked first, so the releases are judged against a
// known default.
errors::Status CheckLifecycleKeys(const HelmState& st) {
  auto known = [](const std::optional<std::string>& v) {
    // An unset value passes; a value set to the empty string does not.
    return !v || *v == "true" || *v == "false" || *v == "auto";
  };
  const HelmSpec& d = st.HelmDefaults;
  if (!known(d.ServerSide))
    return errors::fail(fmt::format(
        "helmDefaults: serverSide must be true, false or auto, not \"{}\"", *d.ServerSide));
  // The pair is judged on merged values: serverSide "true" in helmDefaults and force on one
  // release are refused together, though neither place sets both.
  for (const ReleaseSpec& r : st.Releases) {
    if (!known(r.ServerSide))
      return errors::fail(
          fmt::format("release \"{}\": serverSide must be true, false or auto, not \"{}\"", r.Name,
                      *r.ServerSide));
    // A forced replace is a client-side update: Helm refuses it together
    // with server-side apply, after the first install.
    if (overriding(r.ServerSide, d.ServerSide.value_or("")) == "true" && either(r.Force, d.Force))
      return errors::fail(fmt::format(
          "release \"{}\": serverSide: true cannot go with force: true (a forced replace is "
          "applied client-side); set one of them to false",
          r.Name));
  }
  return {};
}

errors::Errors appendValuesFiles(const HelmState& st, const std::vector<std::string>& files,
                                 helmexec::Flags& flags, bool onlyMissing) {
  host::FileSystem& fsys = *model::filesOf(st);
  errors::Errors errs;
  for (const auto& file : files) {
    std::string path = file;
    // When no absolute path can be had, the name is used as given and the error is kept. The stat
    // below may then add a second error for the same file.
    if (auto abs = fsys.abs(file)) {
      path = *abs;
    } else {
      errs.push_back(abs.error());
    }
    // With onlyMissing, a file that exists but cannot be examined, for example for lack of
    // permission, is no error here and is passed on to Helm.
    if (auto info = fsys.stat(path); !info && (!onlyMissing || fs::isNotExist(info.error())))
      errs.push_back(info.error());
    // Added even for a file that failed, so the flags are of use only when no errors come back.
    flags.push_back("--values");
    flags.push_back(path);
  }
  return errs;
}

std::expected<ReleasePlan, errors::Errors> planRelease(const HelmState& st, helmexec::Helm& helm,
                                                       const ReleaseSpec& release,
                                                       const PlanRequest& req) {
  ReleasePlan p;
  // The plan points at the caller's release and must not outlive it.
  p.release = &release;
  p.cluster = releaseCluster(release);
  p.form.name = release.Name;
  ChartSource source = chartSource(st, release, helm.dialect().version);
  p.form.chart = normalizeChart(st.basePath, source.chart);
  p.form.access = std::move(source.access);
  // A plan for charts alone uses the release's own namespace; the state-wide one takes precedence
  // only for cluster operations.
  p.form.ns = req.purpose == PlanFor::Cluster ? releaseNamespace(st, release) : release.Namespace;
  p.upgrade = upgradeSettings(st, release, p.form.ns);
  // Replaces the r.Version that upgradeSettings filled in, so it must come after that call.
  p.upgrade.version = source.version;
  p.diff.version = source.version;
  p.diff.devel = p.upgrade.devel;
  errors::Errors errs;
  ValuesArgs values;
  // The secrets plug-in sees the release's cluster too.
  helmexec::HelmPtr onCluster = p.cluster ? helm.onCluster(p.cluster) : nullptr;
  if (auto got = valuesFlags(st, onCluster ? *onCluster : helm, release)) {
    values = std::move(*got);
  } else {
    errs.push_back(got.error());
    // Otherwise planning goes on with empty values, so that errors in the additional files are
    // reported along with this one.
    if (req.stopAtValuesError) return std::unexpected(std::move(errs));
  }
  p.form.values = std::move(values.flags);
  p.form.visible = std::move(values.visible);
  for (errors::Error& e :
       appendValuesFiles(st, req.additionalValues, p.form.values, req.onlyMissingAdditional))
    errs.push_back(std::move(e));
  // Last of all values files, as the --set arguments it stands for.
  p.form.values.insert(p.form.values.end(), values.secretSets.begin(), values.secretSets.end());
  // One error is enough to withhold the whole plan, including flags already built.
  if (!errs.empty()) return std::unexpected(std::move(errs));
  return p;
}

}  // namespace state
