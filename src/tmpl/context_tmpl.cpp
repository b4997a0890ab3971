// Building and running "stringTemplate" with the engine's built-ins, the
// tool's own functions, the chart functions and the library's table.
#include <memory>
#include <string>

#include "funcs/funcs.h"
#include "tmpl/chart_funcs.h"
#include "tmpl/context.h"

namespace tmpl {

std::unique_ptr<gotmpl::Template> KeptParse::take(
    std::string_view text, const std::vector<const gotmpl::FuncMap*>& layers) {
  if (!tmpl_ || text_ != text) return nullptr;
  auto t = std::move(tmpl_);
  if (!t->rebind(layers)) return nullptr;
  return t;
}

void KeptParse::keep(std::string_view text, std::unique_ptr<gotmpl::Template> t) {
  if (text_ != text) text_.assign(text);
  tmpl_ = std::move(t);
}

RenderResult Context::RenderTemplateToBuffer(std::string_view text,
                                             const value::Value* data) const {
  // Without an action the text renders to itself, and cannot fail.
  if (text.find("{{") == std::string_view::npos) return {std::string(text), std::nullopt};
  // Tool functions come first so they shadow library functions of the same
  // name; the tables are searched in place rather than merged per rendering.
  gotmpl::FuncMap built;
  if (!toolFuncs) built = createFuncMap();
  const std::vector<const gotmpl::FuncMap*> layers{toolFuncs ? toolFuncs : &built, &chartFuncs(),
                                                   &funcs::library()};
  std::unique_ptr<gotmpl::Template> t = kept ? kept->take(text, layers) : nullptr;
  if (!t) {
    t = std::make_unique<gotmpl::Template>("stringTemplate");
    t->funcs(layers);
    if (auto parsed = t->parse(text); !parsed) return {"", parsed.error(), true};
  }
  t->missingKey(preRender ? gotmpl::MissingKey::Zero : gotmpl::MissingKey::Error);
  RenderResult r;
  if (auto run = t->execute(r.output, data); !run) r.error = run.error();
  if (kept) kept->keep(text, std::move(t));
  return r;
}

}  // namespace tmpl
