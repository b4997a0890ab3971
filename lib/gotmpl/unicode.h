// Character classes of the template lexer.
#pragma once

#include <string>

namespace gotmpl {

/// Letters, digits and '_' (identifiers, field and variable names).
bool isAlphaNumeric(char32_t r);
/// A rune as Go's %#U prints it: U+0023 '#', or U+0001 when not printable.
std::string runeDescription(char32_t r);

}  // namespace gotmpl
