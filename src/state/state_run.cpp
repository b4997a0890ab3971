/*
 * Ties an error to the release it concerns, keeping its message unchanged.
 */
#include "state/state.h"

namespace state {

errors::Error NewReleaseError(const ReleaseSpec& r, errors::Error underlying) {
  // Read before underlying is moved from below.
  std::string msg = underlying.message();
  return errors::WithKind<ReleaseError>(std::move(msg), r, std::move(underlying));
}

}  // namespace state
