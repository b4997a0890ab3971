/*
 * Calls newHelm, which must be set: an empty std::function throws.
 */
#include "host/host.h"

namespace host {

helmexec::InterfacePtr Host::helm(const std::string& kubeContext) const {
  return newHelm(logger, kubeContext);
}

}  // namespace host
