// Word-case conversions of the text functions.
#pragma once

#include <string>

namespace funcs {

/// Upper-cases the first letter of every word (words end at separators).
std::string titleWords(const std::string& s);
/// Lower-cases the first letter of every white-space delimited word.
std::string untitleWords(const std::string& s);
/// Upper case becomes lower and lower becomes upper.
std::string swapCase(const std::string& s);
/// "HTTPServerName" -> "http_server_name".
std::string snakeCase(const std::string& s);
/// "HTTPServerName" -> "http-server-name".
std::string kebabCase(const std::string& s);
/// "http_server name" -> "HttpServerName".
std::string camelCase(const std::string& s);

}  // namespace funcs
