// Rendering the template expressions of every release of a loaded state.
#include <fmt/format.h>

#include "state/state.h"
#include "tmpl/data.h"

namespace state {

errors::Result<HelmState> ExecuteTemplates(const HelmState& st) {
  HelmState out = st;
  // One context and one table of tool functions serve every release, and
  // releases written alike share the parse of their template text (the last
  // one parsed is kept for the next release).
  const ReadFileFn read = model::readerOf(st);
  tmpl::Context ctx{.preRender = false, .basePath = st.basePath, .readFile = read};
  const gotmpl::FuncMap tools = ctx.createFuncMap();
  ctx.toolFuncs = &tools;
  tmpl::KeptParse lastParse;
  ctx.kept = &lastParse;
  for (size_t i = 0; i < st.Releases.size(); ++i) {
    const ReleaseSpec& r = st.Releases[i];
    tmpl::FileRenderer renderer{
        .ReadFile = read, .context = &ctx, .Data = tmpl::ReleaseTemplateData(st.Env, r)};
    auto rendered = ExecuteTemplateExpressions(r, renderer);
    if (!rendered)
      return errors::fail(errors::Errorf("failed executing templates in release \"{}\".\"{}\": {}",
                                         st.FilePath, r.Name, rendered.error()));
    out.Releases[i] = std::move(*rendered);
  }
  if (auto safe = CheckReleasesHandOver(out.Releases); !safe) return errors::fail(safe.error());
  return out;
}

}  // namespace state
