// Go-style printing of values: the default %v form, Printf-style formatting
// with Go's verbs, flags and error forms, Sprint/Sprintln spacing rules, and
// the number and text conversions they are built on.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "value/value.h"

namespace value {

/// The value in its default textual form (Go's %v): `map[a:1 b:2]`, `[a b]`, `<nil>`, `{f1 f2}`.
std::string toString(const Value& v);
/// Appends the %v form of `v` to `out`.
void appendTo(std::string& out, const Value& v);

/// Formats `args` by the Go format string `goFormat` (Go's fmt.Sprintf).
std::string sprintf(std::string_view goFormat, std::span<const Value> args);
/// Operands in %v form, a space between two operands when neither is a text (fmt.Sprint).
std::string sprint(std::span<const Value> args);
/// Operands in %v form separated by spaces, then a newline (fmt.Sprintln).
std::string sprintln(std::span<const Value> args);

/// The text double-quoted with Go escapes; valid UTF-8 is kept, invalid bytes become \xNN.
std::string quote(std::string_view s);
/// As quote, but every non-ASCII rune is escaped (\u00e9).
std::string quoteASCII(std::string_view s);
/// True when the text can be written between back quotes unchanged.
bool canBackquote(std::string_view s);
/// True for runes Go considers printable (letters, marks, numbers, punctuation, symbols, ' ').
bool isPrint(char32_t r);

/// A float as Go's strconv.FormatFloat: fmt one of 'e','E','f','g','G','x','X';
/// prec -1 gives the shortest text that reads back exactly; bits is 32 or 64.
std::string formatFloat(double f, char fmt, int prec, int bits = 64);
/// Appends formatFloat's result to `out`.
void appendFloat(std::string& out, double f, char fmt, int prec, int bits = 64);

/// A time as Go's time.Time String(): "2006-01-02 15:04:05.999999999 -0700 MST".
std::string timeString(const Time& t);
/// Go-syntax form of a time, as %#v prints it: "time.Date(2020, time.January, 1, 0, 0, 0, 0,
/// time.UTC)".
std::string timeGoString(const Time& t);

/// Appends the UTF-8 encoding of `r` (U+FFFD for an invalid rune).
void appendUtf8(std::string& out, char32_t r);
/// Decodes one rune at `s[i]`, advancing `i`; an invalid byte gives U+FFFD and advances by one.
char32_t decodeUtf8(std::string_view s, size_t& i, bool* invalid = nullptr);
/// Number of runes in `s` (each invalid byte counts as one).
size_t runeCount(std::string_view s);

}  // namespace value
