#include "host/host.h"

namespace host {

errors::Result<helmexec::HelmPtr> Host::helm(const std::string& kubeContext) const {
  return helmexec::openHelm(executor, helmBinary, versions, kubeContext, logger);
}

helmexec::HelmPtr Host::secretsHelm() const {
  if (!executor) return nullptr;
  // From Helm 3 on the secrets plug-in's generation decides the form, so the
  // version counts (asked once a run, as for a state file). A program that
  // cannot tell gets Helm 2's form here; its state file fails on opening its Helm.
  if (auto h = helmexec::openHelm(executor, helmBinary, versions, "", logger)) return *h;
  return std::make_shared<helmexec::Helm>(executor, helmexec::Dialect{}, versions, logger);
}

}  // namespace host
