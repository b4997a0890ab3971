// Text as a JSON string literal, written as Go's encoding/json writes it.
#pragma once

#include <string>
#include <string_view>

namespace value {

/// Appends s quoted: '"', '\\', \n, \r and \t escaped by letter, other control
/// characters as \u00XX, U+2028 and U+2029 as \u2028 and \u2029, each invalid
/// UTF-8 byte as \ufffd; with htmlSafe also '<', '>' and '&' (\u003c ...).
void appendJsonString(std::string& out, std::string_view s, bool htmlSafe);

/// s as a JSON string literal, '<', '>' and '&' left as they are.
std::string jsonString(std::string_view s);

}  // namespace value
