// Escaping for the html, js and urlquery built-ins.
#pragma once

#include <string>
#include <string_view>

namespace gotmpl {

/// &, <, >, quotes as HTML entities; NUL as U+FFFD.
std::string htmlEscape(std::string_view s);
/// Quotes, backslash, <, >, &, = and control characters escaped for a JavaScript string.
std::string jsEscape(std::string_view s);
/// Query-component escaping: space as '+', reserved bytes as %XX.
std::string queryEscape(std::string_view s);

}  // namespace gotmpl
