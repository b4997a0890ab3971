// Literals as Go reads them: numbers in every base with underscores, quoted
// and raw strings, character constants.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gotmpl/lexer.h"
#include "gotmpl/node.h"

namespace gotmpl {

/// Fills `n` from its text; returns the parse error's reason on failure.
std::optional<std::string> parseNumber(NumberNode& n, Tok kind);
/// The value of a double-quoted or back-quoted literal, or nullopt ("invalid syntax").
std::optional<std::string> unquote(std::string_view quoted);

/// Go's strconv.ParseInt(s, 0, 64) and ParseUint(s, 0, 64).
std::optional<int64_t> parseGoInt(std::string_view s);
std::optional<uint64_t> parseGoUint(std::string_view s);
/// Go's strconv.ParseFloat(s, 64): nullopt on bad syntax or overflow.
std::optional<double> parseGoFloat(std::string_view s);

}  // namespace gotmpl
