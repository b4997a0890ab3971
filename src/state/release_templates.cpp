// Rendering the template expressions of every release of a loaded state.
#include <fmt/format.h>

#include "state/release_templates.h"

namespace state {

// Releases pass unchanged until the release data record is available.
errors::Result<HelmState> ExecuteTemplates(const HelmState& st) { return st; }

}  // namespace state
