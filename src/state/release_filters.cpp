// Placeholder until label selectors are parsed.
#include "state/state.h"

namespace state {

errors::Status FilterReleases(HelmState&, const std::vector<std::string>&) {
  return errors::fail("release selectors are not available yet");
}

}  // namespace state
