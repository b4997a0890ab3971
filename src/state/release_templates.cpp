// Placeholder until release template expressions are evaluated: releases pass unchanged.
#include "state/state.h"

namespace state {

errors::Result<HelmState> ExecuteTemplates(const HelmState& st) { return st; }

errors::Result<ReleaseSpec> ExecuteTemplateExpressions(const ReleaseSpec& r,
                                                       const tmpl::FileRenderer&) {
  return r;
}

errors::Result<ReleaseSpec> Clone(const ReleaseSpec& r) {
  ReleaseSpec c = r;
  c.generatedValues = std::make_shared<GeneratedFiles>();
  return c;
}

}  // namespace state
