// Template expressions of one release: chart, namespace, values files and
// secrets files may be written as templates over the release and the environment.
#include <fmt/format.h>

#include "load/release_templates.h"
#include "model/decode.h"

namespace state {

namespace {

errors::Error fieldError(const ReleaseSpec& r, std::string_view field, std::string_view text,
                         const errors::Error& cause) {
  return errors::Errorf("failed executing template expressions in release \"{}\".{} = \"{}\": {}",
                        r.Name, field, text, cause);
}

// One entry of a list field; the failure names the entry by its index.
errors::Result<std::string> renderEntry(const ReleaseSpec& r, std::string_view field, size_t i,
                                        const std::string& text,
                                        const tmpl::FileRenderer& renderer) {
  auto res = renderer.RenderTemplateContentToBuffer(text);
  if (res.error)
    return errors::fail(fieldError(r, fmt::format("{}[{}]", field, i), text, *res.error));
  return std::move(res.output);
}

}  // namespace

errors::Result<ReleaseSpec> ExecuteTemplateExpressions(const ReleaseSpec& r,
                                                       const tmpl::FileRenderer& renderer) {
  auto cloned = model::Clone(r);
  if (!cloned)
    return errors::fail(errors::Errorf(
        "failed executing template expressions in release \"{}\": {}", r.Name, cloned.error()));
  ReleaseSpec out = std::move(*cloned);

  auto chart = renderer.RenderTemplateContentToString(out.Chart);
  if (!chart) return errors::fail(fieldError(r, "chart", out.Chart, chart.error()));
  out.Chart = std::move(*chart);

  auto ns = renderer.RenderTemplateContentToString(out.Namespace);
  if (!ns) return errors::fail(fieldError(r, "namespace", out.Namespace, ns.error()));
  out.Namespace = std::move(*ns);

  // Only file names are templates; inline maps pass through unrendered.
  for (size_t i = 0; i < out.Values.size(); ++i) {
    if (!out.Values[i].isString()) continue;
    auto text = renderEntry(r, "values", i, out.Values[i].asString(), renderer);
    if (!text) return errors::fail(text.error());
    out.Values[i] = value::Value::String(std::move(*text));
  }
  for (size_t i = 0; i < out.Secrets.size(); ++i) {
    auto text = renderEntry(r, "secrets", i, out.Secrets[i], renderer);
    if (!text) return errors::fail(text.error());
    out.Secrets[i] = std::move(*text);
  }
  return out;
}

}  // namespace state
