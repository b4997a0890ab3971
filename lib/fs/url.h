// Telling a URL from a file path, by the syntax rules of Go's URL parser.
#pragma once

#include <string_view>

namespace fs {

/// True when `path` parses as a URL that has a scheme ("https://...", "s3:x"):
/// a valid scheme, and valid escapes, authority and path after it (an opaque
/// part and the query are not checked).
bool hasURLScheme(std::string_view path);

}  // namespace fs
