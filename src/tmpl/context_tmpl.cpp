// Building and running "stringTemplate" with the engine's built-ins, the
// tool's own functions, the chart functions and the library's table.
#include <memory>
#include <string>

#include "funcs/funcs.h"
#include "gotmpl/template.h"
#include "tmpl/chart_funcs.h"
#include "tmpl/context.h"

namespace tmpl {

namespace {

// A state file is rendered twice from the same text (the lenient first pass,
// then the strict second one), and parsing a large file is a good part of
// loading it. The last large template parsed on this thread is kept and, for
// the same text, bound to the new rendering's function tables instead of
// being parsed again. Small texts (release fields) are never kept.
constexpr size_t kKeepFrom = 4096;

struct LastParsed {
  std::string text;
  std::unique_ptr<gotmpl::Template> tmpl;  // its function tables are stale until rebound
};
thread_local LastParsed lastParsed;

std::unique_ptr<gotmpl::Template> reuse(std::string_view text,
                                        const std::vector<const gotmpl::FuncMap*>& layers) {
  if (text.size() < kKeepFrom || !lastParsed.tmpl || lastParsed.text != text) return nullptr;
  auto t = std::move(lastParsed.tmpl);
  if (!t->rebind(layers)) return nullptr;
  return t;
}

void keep(std::string_view text, std::unique_ptr<gotmpl::Template> t) {
  if (text.size() < kKeepFrom) return;
  if (lastParsed.text != text) lastParsed.text.assign(text);
  lastParsed.tmpl = std::move(t);
}

}  // namespace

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
  auto t = reuse(text, layers);
  if (!t) {
    t = std::make_unique<gotmpl::Template>("stringTemplate");
    t->funcs(layers);
    if (auto parsed = t->parse(text); !parsed) return {"", parsed.error(), true};
  }
  t->missingKey(preRender ? gotmpl::MissingKey::Zero : gotmpl::MissingKey::Error);
  RenderResult r;
  if (auto run = t->execute(r.output, data); !run) r.error = run.error();
  keep(text, std::move(t));
  return r;
}

}  // namespace tmpl
