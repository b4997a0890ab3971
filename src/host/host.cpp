#include "host/host.h"

namespace host {

errors::Result<helmexec::HelmPtr> Host::helm(const std::string& kubeContext) const {
  return helmexec::openHelm(executor, helmBinary, versions, kubeContext, logger);
}

helmexec::HelmPtr Host::secretsHelm() const {
  // Decryption takes the same form in every version: no need to ask.
  return std::make_shared<helmexec::Helm>(executor, helmexec::Dialect{}, versions, logger);
}

}  // namespace host
