// Placeholder until the template engine exists: text without actions renders
// to itself, anything else is an error.
#include "tmpl/context.h"

namespace tmpl {

RenderResult Context::RenderTemplateToBuffer(std::string_view text, const value::Value*) const {
  if (text.find("{{") != std::string_view::npos)
    return {"", errors::New("templates are not available yet")};
  return {std::string(text), std::nullopt};
}

}  // namespace tmpl
