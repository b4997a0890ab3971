// Rendering the template expressions of every release of a loaded state.
#include "load/release_templates.h"

#include <fmt/format.h>

#include "load/handover_checks.h"
#include "tmpl/data.h"

namespace state {

errors::Result<HelmState> ExecuteTemplates(const HelmState& st) {
  return ExecuteTemplates(HelmState(st));
}

errors::Result<HelmState> ExecuteTemplates(HelmState&& st) {
  // Each release is rendered from a copy of itself (see
  // ExecuteTemplateExpressions), which then takes its place.
  HelmState out = std::move(st);
  // One context and one table of tool functions serve every release, and
  // releases written alike share the parse of their template text (the last
  // one parsed is kept for the next release).
  const ReadFileFn read = model::readerOf(out);
  tmpl::Context ctx{.preRender = false, .basePath = out.basePath, .readFile = read};
  const gotmpl::FuncMap tools = ctx.createFuncMap();
  ctx.toolFuncs = &tools;
  tmpl::KeptParse lastParse;
  ctx.kept = &lastParse;
  for (ReleaseSpec& r : out.Releases) {
    tmpl::FileRenderer renderer{
        .ReadFile = read, .context = &ctx, .Data = tmpl::ReleaseTemplateData(out.Env, r)};
    auto rendered = ExecuteTemplateExpressions(r, renderer);
    if (!rendered)
      return errors::fail(errors::Errorf("failed executing templates in release \"{}\".\"{}\": {}",
                                         out.FilePath, r.Name, rendered.error()));
    r = std::move(*rendered);
  }
  if (auto safe = CheckReleasesHandOver(out.Releases); !safe) return errors::fail(safe.error());
  return out;
}

}  // namespace state
