// Placeholder until values files and temporary files are handled.
#include "state/state.h"

namespace state {

errors::Errors Clean(const HelmState&) { return {}; }

}  // namespace state
