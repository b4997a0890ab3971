/*
 * Ties a dialect, which shapes command lines, to an executor, which runs them, and hands back a
 * status or the printed output. openHelm settles the major version before any object exists; after
 * that, the run paths log an invocation's dropped-option warnings before executing it. The mutex
 * guards only the dialect, since the other members are never reassigned after construction.
 */
#include "helmexec/helm.h"

namespace helmexec {

// The fallbacks keep versions_ and logger_ non-null, because warnOnce and decryptions dereference
// them unchecked.
Helm::Helm(ExecutorPtr exec, Dialect dialect, HelmVersionsPtr versions, LoggerPtr logger)
    : exec_(std::move(exec)),
      versions_(versions ? std::move(versions) : std::make_shared<HelmVersions>()),
      logger_(logger ? std::move(logger) : std::make_shared<Logger>(-1, Level::Fatal)),
      dialect_(std::move(dialect)) {}

Dialect Helm::dialect() const {
  std::lock_guard lock(mu_);
  return dialect_;
}

int Helm::version() const {
  std::lock_guard lock(mu_);
  return dialect_.version;
}

void Helm::setExtraArgs(Flags extra) {
  std::lock_guard lock(mu_);
  dialect_.extra = std::move(extra);
}

std::shared_ptr<Helm> Helm::onCluster(std::optional<Cluster> cluster) const {
  // dialect() locks, copies and unlocks, so a later setExtraArgs on either Helm leaves the other
  // unchanged.
  return std::make_shared<Helm>(exec_, helmexec::onCluster(dialect(), std::move(cluster)),
                                versions_, logger_);
}

void Helm::warnOnce(const std::string& msg) { versions_->warnOnce(*logger_, msg); }

errors::Status Helm::run(const Invocation& inv) { return outcome(inv).status; }

Outcome Helm::outcome(const Invocation& inv) {
  for (const auto& w : inv.dropped) warnOnce(w);
  return exec_->run(inv);
}

errors::Result<std::string> Helm::read(const Invocation& inv) {
  for (const auto& w : inv.dropped) warnOnce(w);
  auto o = exec_->run(inv);
  if (!o.status) return errors::fail(o.status.error());
  // A member of a local is not moved implicitly; without std::move the output would be copied.
  return std::move(o.out);
}

errors::Result<std::string> Helm::pluginList() {
  return decryptions().pluginList([this] { return read(pluginListForm()); });
}

errors::Result<HelmPtr> openHelm(ExecutorPtr exec, const std::string& binary,
                                 const HelmVersionsPtr& versions, const std::string& kubeContext,
                                 LoggerPtr logger) {
  auto v = versions->forProgram(binary, *exec);
  if (!v) return errors::fail(v.error());
  Dialect d;
  d.version = *v;
  d.kubeContext = kubeContext;
  return std::make_shared<Helm>(std::move(exec), std::move(d), versions, std::move(logger));
}

}  // namespace helmexec
