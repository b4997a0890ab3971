// The command forms of each Helm major version: pure functions from what an
// operation needs to the exact Invocation. Every rule that differs between
// Helm 2, 3 and 4 lives behind these functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "helmexec/invocation.h"

namespace helmexec {

/// The cluster one release's commands reach, in a state file that names
/// clusters per release (or per environment). An empty field names none:
/// Helm's own default stands.
struct Cluster {
  std::string kubeContext;
  std::string kubeconfig;  ///< a path
  bool operator==(const Cluster&) const = default;
};

/// The Helm a state file's commands are written for.
struct Dialect {
  int version = 2;  ///< 2, 3 or 4
  /// Appended to every command (--args, the state's extra options).
  Flags extra;
  /// --kube-context, appended last when set.
  std::string kubeContext;
  /// The release's cluster: "--kube-context C" and "--kubeconfig F" close
  /// the command in place of any the extra options hold, and Helm and its
  /// plug-ins get HELM_KUBECONTEXT and KUBECONFIG. Unset: the extra options
  /// alone say it, as in a file that names no cluster per release.
  std::optional<Cluster> cluster = {};
};

/// `d` for the commands of a release on `cluster`.
Dialect onCluster(Dialect d, std::optional<Cluster> cluster);
/// The variables that tell Helm's plug-ins (and a release's hooks) the
/// cluster: HELM_KUBECONTEXT and KUBECONFIG, each when set.
Flags environmentOf(const Cluster& c);

/// One release as its operations see it.
struct ReleaseForm {
  std::string name;
  std::string chart;
  /// The namespace Helm keeps it in; empty: Helm's current namespace.
  std::string ns;
  /// Values files, decrypted secrets, --set pairs and additional values files,
  /// in that order.
  Flags values;
  /// Helm 2's --set arguments among `values` that hold a secret.
  Flags visible = {};
  /// How Helm reaches the chart's registry (registryChartFlags); empty for
  /// any other chart.
  Flags access = {};
};

/// How Helm reaches an OCI registry; all unset: Helm's defaults (HTTPS,
/// certificates checked against the system's).
struct RegistryAccess {
  bool plainHttp = false, insecureSkipTLSverify = false;
  std::string caFile, certFile, keyFile;
};

struct UpgradeSettings {
  std::string version;
  bool devel = false, verify = false, wait = false;
  int64_t timeout = 0;  ///< seconds; 0: Helm's own
  bool force = false, recreatePods = false;
  /// Helm 3 and later create a missing namespace only when asked.
  bool createNamespace = true;
  /// What Helm does when an upgrade goes wrong, and how it applies objects:
  /// each written in the selected Helm's form, or dropped with a warning
  /// where that Helm has none (Helm 2's forms write none of them).
  bool rollbackOnFailure = false, cleanupOnFail = false, waitForJobs = false, takeOwnership = false;
  /// Helm 4's --server-side: "true", "false" or "auto"; empty: Helm's own.
  std::string serverSide;
};

struct DiffSettings {
  std::string version;
  bool devel = false;
  bool detailedExitCode = false, suppressSecrets = false;
};

struct RollbackSettings {
  /// The revision to return to; none: the previous one.
  std::optional<int64_t> revision;
  int64_t timeout = 0;  ///< seconds; 0: Helm's own
  bool wait = false, cleanupOnFail = false;
};

// ---- releases ----
Invocation upgradeForm(const Dialect& d, const ReleaseForm& r, const UpgradeSettings& s);
Invocation diffForm(const Dialect& d, const ReleaseForm& r, const DiffSettings& s);
/// The upgrade as a server-side dry-run (Helm 3.13 and later) printing the
/// release it would make, manifest included, as JSON; read, not shown.
Invocation dryRunUpgradeForm(const Dialect& d, const ReleaseForm& r, const UpgradeSettings& s);
/// What release `name` has deployed (in `ns` from Helm 3 on); read, not shown.
/// Helm's "not found" (exit status 1) is an answer.
Invocation manifestForm(const Dialect& d, const std::string& name, const std::string& ns);
/// The last revision of release `name` (in `ns`) as JSON, for the state Helm
/// keeps it in (Helm 3 and later); read, not shown. Helm's "not found" (exit
/// status 1) is an answer.
Invocation lastRevisionForm(const Dialect& d, const std::string& name, const std::string& ns);
/// Helm 2 names the release with --name (even an empty one); later versions
/// take it as a positional argument, and make one up when it is empty.
Invocation templateForm(const Dialect& d, const ReleaseForm& r);
Invocation lintForm(const Dialect& d, const ReleaseForm& r);
/// `presenceCheck`: a status asked to tell whether the release exists, where
/// Helm's "not found" (exit status 1) is an answer, not a failure.
Invocation statusForm(const Dialect& d, const std::string& name, const std::string& ns,
                      bool presenceCheck = false);
/// Helm 2 keeps history unless purged; later versions purge unless told to
/// keep it.
Invocation deleteForm(const Dialect& d, const std::string& name, const std::string& ns, bool purge);
Invocation testForm(const Dialect& d, const std::string& name, const std::string& ns, bool cleanup,
                    int64_t timeout);
Invocation rollbackForm(const Dialect& d, const std::string& name, const std::string& ns,
                        const RollbackSettings& s);

// ---- charts and repositories ----
/// `release`: the release the chart is fetched for.
/// `access`: registryChartFlags of the chart's registry, if it is in one.
Invocation fetchForm(const Dialect& d, const std::string& release, const std::string& chart,
                     const std::string& version, const std::string& untarDir,
                     const Flags& access = {});
Invocation buildDepsForm(const Dialect& d, const std::string& chart);
Invocation updateDepsForm(const Dialect& d, const std::string& chart);
/// A half-given certificate or credential pair is left out entirely.
Invocation addRepoForm(const Dialect& d, const std::string& name, const std::string& url,
                       const std::string& certFile, const std::string& keyFile,
                       const std::string& username, const std::string& password);
Invocation updateRepoForm(const Dialect& d);
/// `registry login HOST` (Helm 3 and later) with the password on standard
/// input only: it is in no argument and no log line.
Invocation registryLoginForm(const Dialect& d, const std::string& host, const std::string& username,
                             const std::string& password, const RegistryAccess& a);
/// The options with which pull, template and upgrade reach a registry's
/// chart: the same in Helm 3 and 4. A half-given certificate pair is left out.
Flags registryChartFlags(const RegistryAccess& a);
/// The secrets plug-in writes the clear text beside `file` as FILE.dec.
Invocation decryptForm(const Dialect& d, const std::string& release, const std::string& file);
/// The secrets plug-in from its 4.0.0 on: the clear text of `file` on
/// standard output, read apart and never shown (its standard error is).
Invocation decryptToStdoutForm(const Dialect& d, const std::string& release,
                               const std::string& file);
/// The installed plug-ins, read (not shown) within the probe's bounds; the
/// same in every version, with no extra options.
Invocation pluginListForm();
/// What the program is, asked without reaching a cluster (`client`: with
/// --client, which Helm 2 needs and Helm 4 lacks): the same in every
/// version, with no extra options.
Invocation versionForm(bool client);

// ---- shared pieces ----
/// An invocation of `purpose` with the command words `words`, for `release`,
/// announced with `announce`; the rest as Invocation's defaults.
Invocation invocationOf(Purpose purpose, Flags words, std::string release = "",
                        std::string announce = "");
/// Helm 2 takes seconds as a bare number; Helm 3 and 4 a duration with its unit.
std::string timeoutValue(int64_t seconds, int version);
/// Appends the dialect's extra options (from Helm 3 on without the Tiller
/// option, whose drop is recorded) and the kube context.
void finishForm(const Dialect& d, Invocation& inv);
/// Marks `location` (a chart or a repository URL) as the operator wrote it:
/// credentials in it are theirs to pass.
void asWritten(Invocation& inv, const std::string& location);

}  // namespace helmexec
