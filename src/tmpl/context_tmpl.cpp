// Building and running "stringTemplate" with the engine's built-ins, the
// tool's own functions and the library's table.
#include "funcs/funcs.h"
#include "gotmpl/template.h"
#include "tmpl/context.h"

namespace tmpl {

RenderResult Context::RenderTemplateToBuffer(std::string_view text,
                                             const value::Value* data) const {
  // Without an action the text renders to itself, and cannot fail.
  if (text.find("{{") == std::string_view::npos) return {std::string(text), std::nullopt};
  // Tool functions come first so they shadow library functions of the same
  // name; the tables are searched in place rather than merged per rendering.
  gotmpl::FuncMap built;
  if (!toolFuncs) built = createFuncMap();
  gotmpl::Template t("stringTemplate");
  t.funcs({toolFuncs ? toolFuncs : &built, &funcs::library()})
      .missingKey(preRender ? gotmpl::MissingKey::Zero : gotmpl::MissingKey::Error);
  if (auto parsed = t.parse(text); !parsed) return {"", parsed.error()};
  RenderResult r;
  if (auto run = t.execute(r.output, data); !run) r.error = run.error();
  return r;
}

}  // namespace tmpl
