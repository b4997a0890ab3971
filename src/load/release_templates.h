// Rendering the template expressions of the releases of a loaded state.
#pragma once

#include "errors/error.h"
#include "load/types.h"
#include "tmpl/file_renderer.h"

namespace state {

/// A copy of the state with every release's template expressions evaluated.
errors::Result<HelmState> ExecuteTemplates(const HelmState& st);
/// The same, rendering the releases of `st` in place of a copy.
errors::Result<HelmState> ExecuteTemplates(HelmState&& st);
errors::Result<ReleaseSpec> ExecuteTemplateExpressions(const ReleaseSpec& r,
                                                       const tmpl::FileRenderer& renderer);

}  // namespace state
