// Per-release template expressions and the deep copy they start from.
#pragma once

#include "errors/error.h"
#include "state/state.h"
#include "state/types.h"
#include "tmpl/file_renderer.h"

namespace state {

// A template entry and a release error carry a release; both forward to it.
inline errors::Result<ReleaseSpec> Clone(const TemplateSpec& t) { return Clone(t.Release); }
inline errors::Result<ReleaseSpec> Clone(const ReleaseError& e) { return Clone(e.release); }
inline errors::Result<ReleaseSpec> ExecuteTemplateExpressions(const TemplateSpec& t,
                                                              const tmpl::FileRenderer& renderer) {
  return ExecuteTemplateExpressions(t.Release, renderer);
}
inline errors::Result<ReleaseSpec> ExecuteTemplateExpressions(const ReleaseError& e,
                                                              const tmpl::FileRenderer& renderer) {
  return ExecuteTemplateExpressions(e.release, renderer);
}

}  // namespace state
