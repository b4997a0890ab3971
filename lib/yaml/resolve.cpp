/*
 * Decides from the text of an unquoted YAML scalar whether it is null, a boolean, a number, a
 * timestamp or plain text, and turns that decision into a value or a tag name. resolvePlain tries
 * the kinds in a fixed order and the first match wins. Its number parsers write to the shared
 * Scalar only once they succeed, so a failed attempt leaves the default Str kind for the next one.
 * scalarValue then reads the one field that the kind selects, or falls back to the original text.
 * No state is kept between calls.
 */
#include "yaml/resolve.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace yaml {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 exceeds every base in use, so the single test d >= base in parseMagnitude rejects both
  // non-digits and digits too large for the base.
  return 99;
}

// Unsigned magnitude with an optional base prefix (0x, 0o, 0b, leading 0 octal).
bool parseMagnitude(std::string_view s, uint64_t& out) {
  int base = 10;
  // A lone "0" stays decimal. With more characters the zero selects the base: "0x1F" is 31 and
  // "017" is 15, while "08" fails here and ends up as the float 8 through parseFloat.
  if (s.size() >= 2 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X')
      base = 16, s.remove_prefix(2);
    else if (p == 'o' || p == 'O')
      base = 8, s.remove_prefix(2);
    else if (p == 'b' || p == 'B')
      base = 2, s.remove_prefix(2);
    else
      base = 8, s.remove_prefix(1);
  }
  // A bare prefix such as "0x" has no digits left and is not a number.
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d = digitValue(c);
    if (d >= base) return false;
    // Checks before multiplying, so v * base + d cannot wrap. For "18446744073709551616" the last
    // step has v = 1844674407370955161 and d = 6; the limit is 1844674407370955160, so the text is
    // refused.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) return false;
    v = v * base + d;
  }
  out = v;
  return true;
}

bool parseInt(std::string_view s, Scalar& r) {
  bool neg = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  uint64_t mag;
  if (!parseMagnitude(body, mag)) return false;
  if (neg) {
    // The negative range reaches one further than the positive one, so a magnitude of exactly 2^63
    // is accepted. Anything larger returns false and is then tried as a float.
    if (mag > uint64_t(1) << 63) return false;
    r.kind = Resolved::Int;
    // Negating in unsigned arithmetic is well defined even for 2^63, where negating an int64_t
    // would overflow.
    r.i = int64_t(0 - mag);
    return true;
  }
  if (mag <= uint64_t(std::numeric_limits<int64_t>::max())) {
    r.kind = Resolved::Int;
    r.i = int64_t(mag);
    return true;
  }
  // "+9223372036854775808" therefore becomes a float, while the same digits without the sign
  // become a Uint.
  if (s[0] == '+') return false;  // unsigned parsing takes no sign
  r.kind = Resolved::Uint;
  r.u = mag;
  return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool looksFloat(std::string_view s) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  } else {
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
    if (i < n && s[i] == '.') {
      ++i;
      while (i < n && isDigit(s[i])) ++i;
    }
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  }
  return i == n;
}

bool parseFloat(std::string_view s, Scalar& r) {
  // The shape check must come first: from_chars would also accept words such as "inf" and "nan".
  // It also guarantees that s is not empty before s[0] is read.
  if (!looksFloat(s)) return false;
  bool neg = s[0] == '-';
  // from_chars does not accept a leading '+', so the sign is removed here and a minus is applied
  // to the result at the end.
  if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
  double f = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), f);
  if (res.ec == std::errc::result_out_of_range) {
    // Too small reads as zero (or the nearest subnormal); too large is no number at all.
    f = std::strtod(std::string(s).c_str(), nullptr);
    // "1e999" ends here and stays a string; "1e-999" passes as zero.
    if (std::isinf(f)) return false;
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return false;
  }
  r.kind = Resolved::Float;
  r.f = neg ? -f : f;
  return true;
}

bool inTable(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (s == w) return true;
  return false;
}

// Digits [min,max] long at s[i], as a number.
bool takeNum(std::string_view s, size_t& i, int minLen, int maxLen, int& out) {
  // The caller's index moves even when the match fails, so callers must give up on false. maxLen
  // also keeps out from overflowing: the longest request is nine digits, which fits an int.
  int n = 0;
  out = 0;
  while (i < s.size() && isDigit(s[i]) && n < maxLen) out = out * 10 + (s[i++] - '0'), ++n;
  // A further digit after maxLen means the field is too long: "012" read as a month stops after
  // "01" and fails.
  return n >= minLen && !(i < s.size() && isDigit(s[i]));
}

bool takeChar(std::string_view s, size_t& i, char c) {
  if (i < s.size() && s[i] == c) return ++i, true;
  return false;
}

// m must be 1 to 12, since it indexes the table; looksTimestamp tests the month first. Century
// years are leap only when divisible by 400: 2000 is, 1900 is not.
int daysIn(int y, int m) {
  static constexpr std::array<int, 12> d{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : d[m - 1];
}

// Date, optionally followed by 'T'/'t' time and zone or ' ' time: what older
// readers take for a timestamp.
bool looksTimestamp(std::string_view s) {
  size_t i = 0;
  int y, mo, d, h, mi, sec;
  if (!takeNum(s, i, 4, 4, y) || !takeChar(s, i, '-') || !takeNum(s, i, 1, 2, mo) ||
      !takeChar(s, i, '-') || !takeNum(s, i, 1, 2, d))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > daysIn(y, mo)) return false;
  if (i == s.size()) return true;
  char sep = s[i++];
  if (sep != 'T' && sep != 't' && sep != ' ') return false;
  if (!takeNum(s, i, 1, 2, h) || !takeChar(s, i, ':') || !takeNum(s, i, 1, 2, mi) ||
      !takeChar(s, i, ':') || !takeNum(s, i, 1, 2, sec))
    return false;
  if (h > 23 || mi > 59 || sec > 59) return false;
  if (takeChar(s, i, '.')) {
    int frac;
    if (!takeNum(s, i, 1, 9, frac)) return false;
  }
  // After a space no zone may follow, whereas the 'T' forms require one: "2024-01-05 10:00:00"
  // matches, "2024-01-05T10:00:00" does not.
  if (sep == ' ') return i == s.size();
  if (takeChar(s, i, 'Z')) return i == s.size();
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
  ++i;
  int zh, zm;
  return takeNum(s, i, 2, 2, zh) && takeChar(s, i, ':') && takeNum(s, i, 2, 2, zm) && i == s.size();
}

}  // namespace

Scalar resolvePlain(std::string_view t) {
  Scalar r;
  // Most texts are words longer than any null or boolean word that start
  // like no number: those are texts, whatever follows.
  if (t.size() > 5 && !(isDigit(t[0]) || t[0] == '+' || t[0] == '-' || t[0] == '.')) return r;
  if (t.empty() || inTable(t, {"~", "null", "Null", "NULL"})) {
    r.kind = Resolved::Null;
    return r;
  }
  if (inTable(t, {"y", "Y", "yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"})) {
    r.kind = Resolved::Bool;
    r.b = true;
    return r;
  }
  if (inTable(t, {"n", "N", "no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF"})) {
    r.kind = Resolved::Bool;
    return r;
  }
  // Reading t[0] is valid because empty text has already returned as null.
  char c = t[0];
  if (!(isDigit(c) || c == '+' || c == '-' || c == '.')) return r;
  if (inTable(t, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"})) {
    r.kind = Resolved::Float;
    r.f = std::numeric_limits<double>::infinity();
    return r;
  }
  if (inTable(t, {"-.inf", "-.Inf", "-.INF"})) {
    r.kind = Resolved::Float;
    r.f = -std::numeric_limits<double>::infinity();
    return r;
  }
  if (inTable(t, {".nan", ".NaN", ".NAN"})) {
    r.kind = Resolved::Float;
    r.f = std::numeric_limits<double>::quiet_NaN();
    return r;
  }
  // '_' separates digit groups; copy only when there is one to drop.
  std::string stripped;
  // plain may point into stripped, which is why stripped is declared outside the block that fills
  // it.
  std::string_view plain = t;
  if (t.find('_') != std::string_view::npos) {
    // Behind a leading '.', an underscore must stand between two digits (".0_1"), else the text is
    // a string.
    if (c == '.')
      for (size_t k = 0; k < t.size(); ++k)
        if (t[k] == '_' && !(k > 0 && k + 1 < t.size() && isDigit(t[k - 1]) && isDigit(t[k + 1])))
          return r;
    // Underscores go before the base is determined, so "1_000" is 1000 and "0_17" is read as octal
    // 15.
    for (char ch : t)
      if (ch != '_') stripped += ch;
    plain = stripped;
  }
  // Integers come first because plain digits also have a float's shape: "010" must give the
  // integer 8, not 10.0.
  if (!plain.empty() && (parseInt(plain, r) || parseFloat(plain, r))) return r;
  // Tests the original text, not the stripped copy, so a date containing underscores stays a
  // string.
  if (isDigit(c) && looksTimestamp(t)) r.kind = Resolved::Timestamp;
  return r;
}

value::Value scalarValue(const Scalar& s, std::string_view text) {
  switch (s.kind) {
    case Resolved::Null:
      return value::Value();
    case Resolved::Bool:
      return value::Value::Bool(s.b);
    case Resolved::Int:
      return value::Value::Int(s.i);
    case Resolved::Uint:
      return value::Value::Uint(s.u, value::GoType::Uint64);
    case Resolved::Float:
      return value::Value::Float(s.f);
    case Resolved::Str:
    // Timestamps keep their written text; only the kind tells them apart from strings.
    case Resolved::Timestamp:
      break;
  }
  return value::Value::String(std::string(text));
}

std::string_view shortTagName(Resolved r) {
  switch (r) {
    case Resolved::Null:
      return "!!null";
    case Resolved::Bool:
      return "!!bool";
    case Resolved::Int:
    // Signedness is an internal distinction, so both integer kinds share one tag.
    case Resolved::Uint:
      return "!!int";
    case Resolved::Float:
      return "!!float";
    case Resolved::Str:
      return "!!str";
    case Resolved::Timestamp:
      return "!!timestamp";
  }
  return "!!str";
}

// resolvePlain leaves such texts as strings, so the writer asks here as well and quotes them.
bool isBase60Float(std::string_view s) {
  // [-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  if (i >= n || !isDigit(s[i])) return false;
  while (i < n && (isDigit(s[i]) || s[i] == '_')) ++i;
  int groups = 0;
  while (i < n && s[i] == ':') {
    ++i;
    size_t start = i;
    while (i < n && isDigit(s[i]) && i - start < 2) ++i;
    size_t len = i - start;
    if (len == 0) return false;
    // A two-digit group must be below 60: "1:20" passes, "1:75" does not. In "1:200" the third
    // digit is left over and fails the final length check.
    if (len == 2 && s[start] > '5') return false;
    ++groups;
  }
  if (groups == 0) return false;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && (isDigit(s[i]) || s[i] == '_')) ++i;
  }
  return i == n;
}

std::string shortTag(std::string_view tag) {
  if (tag.starts_with(kTagPrefix)) return "!!" + std::string(tag.substr(kTagPrefix.size()));
  return std::string(tag);
}

}  // namespace yaml
