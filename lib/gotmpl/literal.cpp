/*
 * Turns the literal text of tokens into values, following the rules of Go's strconv. unquote()
 * decodes strings, and parseNumber() fills a number node, marking each kind (int, uint, float,
 * complex) that can hold the constant, so that one literal can serve wherever any of them is
 * expected. The readers beneath it work on the plain text and refuse bad syntax and overflow
 * alike. Mind the return values: an empty result means failure from unquote() and the parseGo
 * functions, but success from parseNumber(), which returns the error message.
 */
#include "gotmpl/literal.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <expected>

#include "value/format.h"

namespace gotmpl {

namespace {

// Sets the ASCII lower-case bit. Other bytes may change too, but none except letters lands between
// 'a' and 'z', so the result is fit for comparing with letters only.
char lower(char c) { return char(c | 0x20); }

// Underscores may only separate digits (or follow a base prefix).
bool underscoreOK(std::string_view s) {
  // The kind of the last character seen: '^' at the start, '0' for a digit or base prefix, '_' for
  // an underscore, '!' for anything else.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    // The prefix counts as a digit, which is what allows "0x_1".
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      // An underscore needs a digit before it, so "1__0" and "_1" fail; the test further down
      // makes "1_.5" fail for want of one after it.
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// Letters count on from 10 up to 35 for 'z'. 99 is above every base used here, so callers need
// only compare with the base.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (lower(c) >= 'a' && lower(c) <= 'z') return lower(c) - 'a' + 10;
  return 99;
}

bool isHexDigit(char c) { return digitValue(c) < 16; }

// One character of a quoted literal, as Go's strconv.UnquoteChar.
// Appends the decoded bytes to `out`; false on bad syntax.
bool unquoteChar(std::string_view& s, char quote, std::string& out) {
  // `s` must not be empty. On success the character read is removed from its front, so callers can
  // loop until nothing is left.
  unsigned char c = s[0];
  // An unescaped closing quote inside the body is an error.
  if (c == quote && (quote == '\'' || quote == '"')) return false;
  if (c >= 0x80) {
    size_t i = 0;
    char32_t r = value::decodeUtf8(s, i);
    value::appendUtf8(out, r);
    s.remove_prefix(i);
    return true;
  }
  if (c != '\\') {
    out += char(c);
    s.remove_prefix(1);
    return true;
  }
  if (s.size() <= 1) return false;
  char e = s[1];
  s.remove_prefix(2);
  switch (e) {
    case 'a':
      out += '\a';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'v':
      out += '\v';
      return true;
    case '\\':
      out += '\\';
      return true;
    case 'x':
    case 'u':
    case 'U': {
      size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (s.size() < n) return false;
      uint32_t v = 0;
      for (size_t j = 0; j < n; ++j) {
        if (!isHexDigit(s[j])) return false;
        v = v << 4 | uint32_t(digitValue(s[j]));
      }
      s.remove_prefix(n);
      if (e == 'x') {
        out += char(v);
        return true;
      }
      // Surrogate halves and values past the last code point have no valid UTF-8 form.
      if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return false;
      value::appendUtf8(out, char32_t(v));
      return true;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      // The first octal digit is already in `e`, and exactly two more must follow: \101 gives 1*64
      // + 0*8 + 1 = 65, 'A'. Three digits can reach 511, hence the check for a byte; \400 is 256
      // and fails.
      uint32_t v = uint32_t(e - '0');
      if (s.size() < 2) return false;
      for (size_t j = 0; j < 2; ++j) {
        int x = s[j] - '0';
        if (x < 0 || x > 7) return false;
        v = v << 3 | uint32_t(x);
      }
      s.remove_prefix(2);
      if (v > 255) return false;
      out += char(v);
      return true;
    }
    case '\'':
    case '"':
      // Only the literal's own quote may be escaped: \' is an error inside a double-quoted string.
      if (e != quote) return false;
      out += e;
      return true;
    default:
      return false;
  }
}

// The rune of a character constant's body (text after the opening quote).
std::optional<char32_t> charConstant(std::string_view body, bool* malformed) {
  if (body.empty()) return std::nullopt;
  std::string bytes;
  std::string_view s = body;
  // Takes one character; what then remains must be just the closing quote. 'ab' leaves b' and is
  // flagged malformed, while '' fails here at once.
  if (!unquoteChar(s, '\'', bytes)) return std::nullopt;
  *malformed = s != "'";
  // Single-byte escapes (\x, octal) are bytes, the rest is UTF-8.
  if (bytes.size() == 1) return char32_t(static_cast<unsigned char>(bytes[0]));
  size_t i = 0;
  return value::decodeUtf8(bytes, i);
}

}  // namespace

// Takes no sign. A leading 0 without a letter means octal, so "017" is 15. A lone "0" is stripped
// to nothing and yields 0 because the loop does not run.
std::optional<uint64_t> parseGoUint(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view s0 = s;
  int base = 10;
  if (s[0] == '0') {
    if (s.size() >= 3 && lower(s[1]) == 'b')
      base = 2, s.remove_prefix(2);
    else if (s.size() >= 3 && lower(s[1]) == 'o')
      base = 8, s.remove_prefix(2);
    else if (s.size() >= 3 && lower(s[1]) == 'x')
      base = 16, s.remove_prefix(2);
    else
      base = 8, s.remove_prefix(1);
  }
  uint64_t n = 0;
  bool underscores = false;
  for (char c : s) {
    if (c == '_') {
      underscores = true;
      continue;
    }
    int d = digitValue(c);
    if (d >= base) return std::nullopt;
    // Tests before multiplying, so `n` never wraps: 18446744073709551615 passes, and one more is
    // refused at its last digit.
    if (n > (UINT64_MAX - uint64_t(d)) / uint64_t(base)) return std::nullopt;
    n = n * uint64_t(base) + uint64_t(d);
  }
  // Checks the text with its prefix still on, since an underscore may follow the prefix.
  if (underscores && !underscoreOK(s0)) return std::nullopt;
  return n;
}

std::optional<int64_t> parseGoInt(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  auto u = parseGoUint(s);
  if (!u) return std::nullopt;
  // The magnitude 2^63 fits only as a negative number. Negating while still unsigned avoids signed
  // overflow for that lowest value.
  constexpr uint64_t cutoff = uint64_t(1) << 63;
  if (!neg && *u >= cutoff) return std::nullopt;
  if (neg && *u > cutoff) return std::nullopt;
  return neg ? int64_t(0 - *u) : int64_t(*u);
}

namespace {

// Kept apart because parseComplex() words the two failures differently.
enum class FloatFault : uint8_t { Syntax, Range };

// Go's strconv.ParseFloat(s, 64), telling bad syntax from overflow.
std::expected<double, FloatFault> readGoFloat(std::string_view s) {
  std::string clean;
  clean.reserve(s.size());
  bool underscores = false;
  for (char c : s) {
    if (c == '_')
      underscores = true;
    else
      clean += c;
  }
  // strtod knows no underscores, so it gets a copy without them; their placement is checked on the
  // original text.
  if (underscores && !underscoreOK(s)) return std::unexpected(FloatFault::Syntax);
  std::string_view body = clean;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  // Keeps out forms that strtod would accept by itself: leading white space, "inf" and "nan".
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.'))
    return std::unexpected(FloatFault::Syntax);
  bool hex = body.size() >= 2 && body[0] == '0' && lower(body[1]) == 'x';
  // A hexadecimal mantissa needs a binary exponent.
  if (hex && body.find_first_of("pP") == std::string_view::npos)
    return std::unexpected(FloatFault::Syntax);
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE must not
  // linger.
  errno = 0;
  char* end = nullptr;
  double f = std::strtod(clean.c_str(), &end);
  // The whole text must be used up; strtod stops quietly at the first character it can't read.
  if (end != clean.c_str() + clean.size()) return std::unexpected(FloatFault::Syntax);
  // Underflow reads as zero (or the nearest subnormal); overflow fails.
  if (errno == ERANGE && std::isinf(f)) return std::unexpected(FloatFault::Range);
  return f;
}

// One float of a complex literal as Go's text scanner takes it: sign, an
// optional 0x prefix, digits and underscores, a fraction, an exponent. An
// 'i' straight after the sign is taken too (it could open "Inf").
std::string_view floatToken(std::string_view s, size_t& pos) {
  size_t start = pos;
  auto accept = [&](std::string_view set) {
    if (pos < s.size() && set.find(s[pos]) != std::string_view::npos) {
      ++pos;
      return true;
    }
    return false;
  };
  accept("+-");
  // In "1+i" the 'i' is swallowed here, so parseComplex() finds none after the number and reports
  // a scan error.
  if (accept("iI") && accept("nN") && accept("fF")) return s.substr(start, pos - start);
  std::string_view digits = "0123456789_";
  std::string_view exp = "eEpP";
  if (accept("0") && accept("xX")) {
    digits = "0123456789aAbBcCdDeEfF_";
    exp = "pP";
  }
  while (accept(digits)) {
  }
  if (accept(".")) {
    while (accept(digits)) {
    }
  }
  if (accept(exp)) {
    accept("+-");
    while (accept("0123456789_")) {
    }
  }
  return s.substr(start, pos - start);
}

// "re+imi" or "re-imi": the two floats and the sign between them.
std::expected<std::complex<double>, std::string> parseComplex(std::string_view s) {
  constexpr const char* kBadScan = "syntax error scanning complex number";
  size_t pos = 0;
  std::string_view re = floatToken(s, pos);
  if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return std::unexpected(kBadScan);
  // The imaginary text starts at the sign, so "1-2i" gives the parts "1" and "-2".
  size_t imStart = pos++;
  floatToken(s, pos);
  std::string_view im = s.substr(imStart, pos - imStart);
  if (pos >= s.size() || s[pos] != 'i') return std::unexpected(kBadScan);
  double parts[2];
  std::string_view texts[2] = {re, im};
  for (int k = 0; k < 2; ++k) {
    auto f = readGoFloat(texts[k]);
    if (!f)
      return std::unexpected(
          fmt::format("strconv.ParseFloat: parsing {}: {}", value::quote(texts[k]),
                      f.error() == FloatFault::Range ? "value out of range" : "invalid syntax"));
    parts[k] = *f;
  }
  return std::complex<double>(parts[0], parts[1]);
}

// A whole float also serves where integers are expected.
void setIntegral(NumberNode& n, double f) {
  // The range is tested first because converting an out-of-range double to an integer is
  // undefined. The upper bounds are 2^63 and 2^64, both exact as doubles and excluded. "1e3" sets
  // both integers to 1000, -2.0 only the signed one, and 1.5 neither.
  if (f >= -9.223372036854775808e18 && f < 9.223372036854775808e18 && double(int64_t(f)) == f) {
    n.isInt = true;
    n.i = int64_t(f);
  }
  if (f >= 0 && f < 1.8446744073709551616e19 && double(uint64_t(f)) == f) {
    n.isUint = true;
    n.u = uint64_t(f);
  }
}

// A complex constant with no imaginary part also serves as a float (and an integer).
void setComplex(NumberNode& n, std::complex<double> c) {
  n.isComplex = true;
  n.c = c;
  // "0i" passes this test and so also counts as float and integer 0.
  if (c.imag() != 0) return;
  n.isFloat = true;
  n.f = c.real();
  setIntegral(n, n.f);
}

}  // namespace

std::optional<double> parseGoFloat(std::string_view s) {
  auto f = readGoFloat(s);
  if (!f) return std::nullopt;
  return *f;
}

// `q` includes its quotes. An empty literal gives an empty string, not a failure.
std::optional<std::string> unquote(std::string_view q) {
  if (q.size() < 2 || q.front() != q.back()) return std::nullopt;
  std::string_view body = q.substr(1, q.size() - 2);
  std::string out;
  // Raw strings have no escapes; carriage returns are dropped, as Go does.
  if (q.front() == '`') {
    out.reserve(body.size());
    for (char c : body)
      if (c != '\r') out += c;
    return out;
  }
  out.reserve(body.size());
  while (!body.empty()) {
    if (body[0] == '\n') return std::nullopt;
    if (!unquoteChar(body, '"', out)) return std::nullopt;
  }
  return out;
}

// Reads n.text and only ever sets flags, so the node must arrive with them clear.
std::optional<std::string> parseNumber(NumberNode& n, Tok kind) {
  std::string_view text = n.text;
  if (kind == Tok::CharConstant) {
    bool malformed = false;
    auto r = charConstant(text.substr(1), &malformed);
    if (!r) return "invalid syntax";
    if (malformed) return fmt::format("malformed character constant: {}", text);
    // A character is an integer constant: 'a' sets all three values to 97.
    n.isInt = n.isUint = n.isFloat = true;
    n.i = int64_t(*r);
    n.u = uint64_t(*r);
    n.f = double(*r);
    return std::nullopt;
  }
  if (kind == Tok::Complex) {
    auto c = parseComplex(text);
    if (!c) return c.error();
    setComplex(n, *c);
    return std::nullopt;
  }
  // An imaginary constant: a float followed by 'i'.
  if (text.ends_with('i')) {
    if (auto f = parseGoFloat(text.substr(0, text.size() - 1))) {
      setComplex(n, std::complex<double>(0, *f));
      return std::nullopt;
    }
  }
  // Both readings are tried because neither covers the other: "-5" is only an int, and
  // 18446744073709551615 only a uint.
  if (auto u = parseGoUint(text)) {
    n.isUint = true;
    n.u = *u;
  }
  if (auto i = parseGoInt(text)) {
    n.isInt = true;
    n.i = *i;
    // parseGoUint() takes no sign, so this lets "-0" and "+0" serve as unsigned too.
    if (*i == 0) {
      n.isUint = true;
      n.u = 0;
    }
  }
  if (n.isInt) {
    n.isFloat = true;
    n.f = double(n.i);
  } else if (n.isUint) {
    n.isFloat = true;
    n.f = double(n.u);
  } else if (auto f = parseGoFloat(text)) {
    // Without a point or exponent the text was meant as an integer, and fails rather than being
    // rounded: 99999999999999999999 is an overflow, while 1e3 goes on and becomes an integer as
    // well.
    if (text.find_first_of(".eEpP") == std::string_view::npos)
      return fmt::format("integer overflow: {}", value::quote(text));
    n.isFloat = true;
    n.f = *f;
    setIntegral(n, *f);
  }
  if (!n.isInt && !n.isUint && !n.isFloat)
    return fmt::format("illegal number syntax: {}", value::quote(text));
  return std::nullopt;
}

}  // namespace gotmpl
