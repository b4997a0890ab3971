// Rune-level text helpers: UTF-8 decoding into runes and Unicode case and
// class tests, as Go's unicode package answers them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace funcs {

/// Runes of `s`; each invalid byte becomes U+FFFD.
std::u32string runes(std::string_view s);
/// UTF-8 text of `r`.
std::string utf8(std::u32string_view r);

char32_t toUpper(char32_t r);
char32_t toLower(char32_t r);
char32_t toTitle(char32_t r);
bool isUpper(char32_t r);
bool isLower(char32_t r);
bool isTitle(char32_t r);
bool isLetter(char32_t r);
bool isDigit(char32_t r);
/// Go's unicode.IsSpace.
bool isSpace(char32_t r);

/// Every rune mapped through `f` (invalid bytes become U+FFFD).
std::string mapRunes(std::string_view s, char32_t (*f)(char32_t));
/// `s` without leading and trailing Unicode white space (strings.TrimSpace).
std::string_view trimSpace(std::string_view s);

}  // namespace funcs
