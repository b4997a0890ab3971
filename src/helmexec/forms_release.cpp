// The forms of the operations on one release: upgrade, diff, template, lint,
// status, delete, test and rollback.
#include <fmt/format.h>

#include "helmexec/forms.h"

namespace helmexec {

namespace {

void add(Invocation& inv, std::initializer_list<std::string> args) {
  inv.args.insert(inv.args.end(), args);
}

// The values part of a chart operation: --namespace (in every version: it is
// where Helm 2 installs, too), then the values options.
// The chart is the operator's as written.
void namespaceAndValues(Invocation& inv, const ReleaseForm& r) {
  asWritten(inv, r.chart);
  if (!r.ns.empty()) add(inv, {"--namespace", r.ns});
  inv.args.insert(inv.args.end(), r.values.begin(), r.values.end());
  for (const auto& arg : r.visible) inv.exposed.push_back({arg, Exposure::Helm2Set});
}

void versionAndDevel(Invocation& inv, const std::string& version, bool devel) {
  if (!version.empty()) add(inv, {"--version", version});
  if (devel) add(inv, {"--devel"});
}

// Releases live in namespaces from Helm 3 on: an operation on one names it.
void inNamespace(const Dialect& d, Invocation& inv, const std::string& ns) {
  if (d.version >= 3 && !ns.empty()) add(inv, {"--namespace", ns});
}

// The lifecycle options of an upgrade. A dry-run takes only those that change
// what the server would be asked to accept (how objects are applied, whose
// they may be), not what happens after a failure.
void lifecycle(const Dialect& d, Invocation& inv, const UpgradeSettings& s, bool dryRun) {
  // Helm 4's force is client-side already (see upgradeArgs).
  const bool serverSide = !s.serverSide.empty() && !(s.force && d.version == 4);
  const struct {
    bool on, inDryRun;
    const char* key;
    const char* helm3;  // nullptr: Helm 3 has no form of it
    const char* helm4;
  } options[] = {
      {s.rollbackOnFailure, false, "rollbackOnFailure", "--atomic", "--rollback-on-failure"},
      {s.cleanupOnFail, false, "cleanupOnFail", "--cleanup-on-fail", "--cleanup-on-fail"},
      {s.waitForJobs, false, "waitForJobs", "--wait-for-jobs", "--wait-for-jobs"},
      {serverSide, true, "serverSide", nullptr, "--server-side"},
      {s.takeOwnership, true, "takeOwnership", "--take-ownership", "--take-ownership"},
  };
  for (const auto& o : options) {
    if (!o.on || (dryRun && !o.inDryRun)) continue;
    if (d.version == 2) {
      inv.dropped.push_back(
          fmt::format("{} is dropped: the Helm 2 forms write no lifecycle options", o.key));
      continue;
    }
    const char* flag = d.version == 3 ? o.helm3 : o.helm4;
    if (!flag) {
      inv.dropped.push_back(fmt::format("{} is dropped: Helm {} has no such option of helm upgrade",
                                        o.helm4, d.version));
      continue;
    }
    add(inv, {flag});
    if (o.key == std::string_view("serverSide")) add(inv, {s.serverSide});
  }
}

// The upgrade's arguments before the extra options and the kube context.
Invocation upgradeArgs(const Dialect& d, const ReleaseForm& r, const UpgradeSettings& s,
                       bool dryRun) {
  auto inv =
      invocationOf(Purpose::Upgrade, {"upgrade", "--install", "--reset-values", r.name, r.chart},
                   r.name, "Upgrading " + r.chart);
  versionAndDevel(inv, s.version, s.devel);
  inv.args.insert(inv.args.end(), r.access.begin(), r.access.end());
  if (s.verify) add(inv, {"--verify"});
  if (s.wait) add(inv, {"--wait"});
  if (s.timeout != 0) add(inv, {"--timeout", timeoutValue(s.timeout, d.version)});
  // Helm 4 upgrades with server-side apply by default, which refuses a
  // forced replace: force means client-side there.
  if (s.force && d.version == 4)
    add(inv, {"--force-replace", "--server-side=false"});
  else if (s.force)
    add(inv, {"--force"});
  if (s.recreatePods) {
    if (d.version == 4)
      inv.dropped.push_back(
          "--recreate-pods is dropped: Helm 4 has no such option of helm upgrade");
    else
      add(inv, {"--recreate-pods"});
  }
  lifecycle(d, inv, s, dryRun);
  // Helm 2's Tiller made a missing namespace; Helm 3 does so only when asked.
  if (d.version >= 3 && !r.ns.empty() && s.createNamespace) add(inv, {"--create-namespace"});
  namespaceAndValues(inv, r);
  return inv;
}
}  // namespace

Invocation upgradeForm(const Dialect& d, const ReleaseForm& r, const UpgradeSettings& s) {
  auto inv = upgradeArgs(d, r, s, /*dryRun=*/false);
  finishForm(d, inv);
  return inv;
}

Invocation dryRunUpgradeForm(const Dialect& d, const ReleaseForm& r, const UpgradeSettings& s) {
  auto inv = upgradeArgs(d, r, s, /*dryRun=*/true);
  inv.purpose = Purpose::DryRun;
  inv.announce = fmt::format("Comparing {} {}", r.name, r.chart);
  add(inv, {"--dry-run=server", "--output", "json"});
  inv.readsOutput = true;
  inv.showOutput = false;
  finishForm(d, inv);
  return inv;
}

namespace {

// A question about a release that the tool reads: "not found" (exit status
// 1) is an answer, and nothing of it is shown.
Invocation releaseQuestion(const Dialect& d, Purpose purpose, Flags words, const std::string& name,
                           const std::string& ns) {
  auto inv = invocationOf(purpose, std::move(words), name);
  inNamespace(d, inv, ns);
  inv.answers = {1};
  inv.readsOutput = true;
  inv.showOutput = false;
  finishForm(d, inv);
  return inv;
}

}  // namespace

Invocation manifestForm(const Dialect& d, const std::string& name, const std::string& ns) {
  return releaseQuestion(d, Purpose::Manifest, {"get", "manifest", name}, name, ns);
}

Invocation lastRevisionForm(const Dialect& d, const std::string& name, const std::string& ns) {
  return releaseQuestion(d, Purpose::History, {"history", name, "--max", "1", "--output", "json"},
                         name, ns);
}

Invocation diffForm(const Dialect& d, const ReleaseForm& r, const DiffSettings& s) {
  auto inv = invocationOf(Purpose::Diff, {"diff", "upgrade", "--allow-unreleased", r.name, r.chart},
                          r.name, fmt::format("Comparing {} {}", r.name, r.chart));
  versionAndDevel(inv, s.version, s.devel);
  namespaceAndValues(inv, r);
  if (s.detailedExitCode) {
    add(inv, {"--detailed-exitcode"});
    inv.answers = {2};
  }
  if (s.suppressSecrets) add(inv, {"--suppress-secrets"});
  finishForm(d, inv);
  return inv;
}

Invocation templateForm(const Dialect& d, const ReleaseForm& r) {
  Invocation inv;
  if (d.version == 2) {
    inv = invocationOf(Purpose::Template, {"template", r.chart, "--name", r.name}, r.name);
  } else if (r.name.empty()) {
    inv = invocationOf(Purpose::Template, {"template", r.chart}, r.name);
  } else {
    inv = invocationOf(Purpose::Template, {"template", r.name, r.chart}, r.name);
  }
  namespaceAndValues(inv, r);
  finishForm(d, inv);
  return inv;
}

Invocation lintForm(const Dialect& d, const ReleaseForm& r) {
  auto inv = invocationOf(Purpose::Lint, {"lint", r.chart}, r.name, "Linting " + r.chart);
  namespaceAndValues(inv, r);
  finishForm(d, inv);
  return inv;
}

Invocation statusForm(const Dialect& d, const std::string& name, const std::string& ns,
                      bool presenceCheck) {
  auto inv = invocationOf(Purpose::Status, {"status", name}, name, "Getting status " + name);
  inNamespace(d, inv, ns);
  if (presenceCheck) inv.answers = {1};
  finishForm(d, inv);
  return inv;
}

Invocation deleteForm(const Dialect& d, const std::string& name, const std::string& ns,
                      bool purge) {
  auto inv = invocationOf(Purpose::Delete, {d.version == 2 ? "delete" : "uninstall", name}, name,
                          "Deleting " + name);
  if (d.version == 2 && purge) add(inv, {"--purge"});
  if (d.version != 2 && !purge) add(inv, {"--keep-history"});
  inNamespace(d, inv, ns);
  finishForm(d, inv);
  return inv;
}

Invocation testForm(const Dialect& d, const std::string& name, const std::string& ns, bool cleanup,
                    int64_t timeout) {
  auto inv = invocationOf(Purpose::Test, {"test", name}, name, "Testing " + name);
  if (cleanup && d.version == 2) add(inv, {"--cleanup"});
  if (cleanup && d.version != 2)
    inv.dropped.push_back(
        fmt::format("--cleanup is dropped: Helm {} has no such option of helm test", d.version));
  add(inv, {"--timeout", timeoutValue(timeout, d.version)});
  inNamespace(d, inv, ns);
  finishForm(d, inv);
  return inv;
}

Invocation rollbackForm(const Dialect& d, const std::string& name, const std::string& ns,
                        const RollbackSettings& s) {
  auto inv = invocationOf(Purpose::Rollback, {"rollback", name}, name, "Rolling back " + name);
  if (s.revision) add(inv, {fmt::format("{}", *s.revision)});
  if (s.wait) add(inv, {"--wait"});
  if (s.timeout != 0) add(inv, {"--timeout", timeoutValue(s.timeout, d.version)});
  if (s.cleanupOnFail) add(inv, {"--cleanup-on-fail"});
  inNamespace(d, inv, ns);
  finishForm(d, inv);
  return inv;
}

}  // namespace helmexec
