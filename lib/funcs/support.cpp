/*
 * Registers template functions with their parameter kinds and converts the loosely typed values
 * they receive into numbers, text and lists. Text becomes a number through parseGoInt or
 * parseGoFloat, which return nullopt for what they refuse; toInt64 and toFloat64 turn that into 0,
 * so their callers cannot tell bad text from a zero. strval gives the text of one value, and
 * strslice applies it across a list. Comparison runs from a work list that deepEqual drains and
 * shallowEqual refills. No state is kept between calls.
 */
#include "funcs/support.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "value/format.h"

namespace funcs {

// Assigns into the map, so a later definition under the same name replaces the earlier one. The
// nullopt means that there is no variadic tail.
void def(gotmpl::FuncMap& m, const std::string& name, std::initializer_list<P> params, Body body) {
  m[name] = gotmpl::Func{std::vector<P>(params), std::nullopt, std::move(body)};
}

void defVariadic(gotmpl::FuncMap& m, const std::string& name, std::initializer_list<P> params,
                 P tail, Body body) {
  // `tail` is the kind of the arguments beyond `params`; with empty `params` it covers them all.
  m[name] = gotmpl::Func{std::vector<P>(params), tail, std::move(body)};
}

std::unexpected<errors::Error> nilPointer() {
  return failWith("runtime error: invalid memory address or nil pointer dereference");
}

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 is above each base in use, so the caller's single test against the base also rejects
  // characters that are no digits.
  return 99;
}

// Underscores may only separate digits (or follow a base prefix), as Go allows with base 0.
bool underscoresOk(std::string_view s) {
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' other
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0') {
    // Setting bit 0x20 folds an ASCII capital to lower case, so "0X" and "0x" are treated alike.
    char b = static_cast<char>(s[1] | 0x20);
    if (b == 'x' || b == 'o' || b == 'b') {
      hex = b == 'x';
      i = 2;
      // Counting the prefix as a digit is what lets an underscore follow it, as in "0x_1F".
      saw = '0';
    }
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    bool digit = (c >= '0' && c <= '9') || (hex && digitValue(c) < 16);
    if (digit) {
      saw = '0';
    } else if (c == '_') {
      // Rejects a leading or doubled underscore, as in "_1" and "1__2"; the test below rejects
      // "1_.5", and the final return rejects "12_".
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

}  // namespace

// Picks the base from the prefix, as Go does with base 0: "0x1F" gives 31, "-0b101" gives -5 and
// "017" is octal, 15. Empty text, a lone sign, a digit outside the base and a value outside int64
// give nullopt.
std::optional<int64_t> parseGoInt(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  std::string_view body = s;
  if (body[0] == '+' || body[0] == '-') {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  int base = 10;
  bool prefixed = false;
  if (body.size() >= 2 && body[0] == '0') {
    char b = static_cast<char>(body[1] | 0x20);
    if (b == 'x')
      base = 16, body.remove_prefix(2), prefixed = true;
    else if (b == 'o')
      base = 8, body.remove_prefix(2), prefixed = true;
    else if (b == 'b')
      base = 2, body.remove_prefix(2), prefixed = true;
    else
      base = 8, body.remove_prefix(1), prefixed = true;
  }
  if (body.empty() && !(prefixed && base == 8)) return std::nullopt;
  uint64_t acc = 0;
  bool underscores = false;
  for (char c : body) {
    if (c == '_') {
      underscores = true;
      continue;
    }
    int d = digitValue(c);
    if (d >= base) return std::nullopt;
    // Tests before multiplying, so that acc * base + d cannot wrap around and pass for a small
    // number.
    if (acc > (std::numeric_limits<uint64_t>::max() - d) / base) return std::nullopt;
    acc = acc * base + d;
  }
  // Takes the whole of s, because underscoresOk strips the sign and reads the prefix itself.
  if (underscores && !underscoresOk(s)) return std::nullopt;
  // The negative side reaches one further, to 2^63. Negating in unsigned arithmetic below turns
  // that into the lowest int64 without signed overflow.
  uint64_t limit = neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  if (acc > limit) return std::nullopt;
  return neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
}

std::optional<double> parseGoFloat(std::string_view s) {
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    // The sign is taken off because std::from_chars accepts no '+'. It is put back at the end, so
    // "-0" gives negative zero.
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  auto lower = [](std::string_view t) {
    std::string r(t);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
  };
  std::string l = lower(body);
  if (l == "inf" || l == "infinity")
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (l == "nan") return std::numeric_limits<double>::quiet_NaN();
  std::string clean;
  for (char c : body) {
    if (c == '_') continue;
    clean += c;
  }
  // A difference in size means that underscores were removed; their places are then checked in the
  // original text.
  if (clean.size() != body.size() && !underscoresOk(s)) return std::nullopt;
  if (clean.empty()) return std::nullopt;
  bool hex = clean.size() > 2 && clean[0] == '0' && (clean[1] | 0x20) == 'x';
  // Go requires a 'p' exponent in a hexadecimal float: "0x1p4" is 16, while "0x10" is refused.
  if (hex && clean.find_first_of("pP") == std::string::npos) return std::nullopt;
  double out = 0;
  // The hex format of std::from_chars expects no "0x", so the prefix is skipped.
  const char* b = clean.data() + (hex ? 2 : 0);
  const char* e = clean.data() + clean.size();
  auto r = std::from_chars(b, e, out, hex ? std::chars_format::hex : std::chars_format::general);
  // The whole text must be used up, so "1.5kg" is refused and not read as 1.5.
  if (r.ptr != e) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range && std::isinf(out)) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range)
    out = 0;  // underflow rounds to zero
  else if (r.ec != std::errc())
    return std::nullopt;
  if (std::isinf(out)) return std::nullopt;
  return neg ? -out : out;
}

namespace {

// "7.0" and "0x1.00" read as whole numbers: a fraction of nothing but zeros is dropped.
std::string_view integralText(std::string_view s) {
  // Other fractions are returned unchanged, and parseGoInt then refuses the '.', so toInt64 gives
  // 7 for "7.0" but 0 for "7.5".
  size_t dot = s.find('.');
  if (dot == std::string_view::npos || dot + 1 == s.size()) return s;
  if (s.find_first_not_of('0', dot + 1) != std::string_view::npos) return s;
  return s.substr(0, dot);
}

}  // namespace

int64_t toInt64(const Value& v) {
  switch (v.kind()) {
    case value::Kind::Bool:
      return v.asBool() ? 1 : 0;
    case value::Kind::Int:
      return v.asInt();
    case value::Kind::Uint:
      // Values above the int64 range wrap around: the largest uint64 becomes -1.
      return static_cast<int64_t>(v.asUint());
    case value::Kind::Float: {
      double f = v.asFloat();
      if (std::isnan(f)) return std::numeric_limits<int64_t>::min();
      // Casting an out-of-range double to an integer is undefined in C++, so such values and NaN
      // get the lowest int64. The bounds differ because -2^63 fits and 2^63 does not. The cast
      // below drops the fraction: -2.7 gives -2.
      if (f >= 9.2233720368547758e18 || f < -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(f);
    }
    case value::Kind::String:
      return parseGoInt(integralText(v.asString())).value_or(0);
    default:
      return 0;
  }
}

double toFloat64(const Value& v) {
  switch (v.kind()) {
    case value::Kind::Bool:
      return v.asBool() ? 1 : 0;
    case value::Kind::Int:
      return static_cast<double>(v.asInt());
    case value::Kind::Uint:
      return static_cast<double>(v.asUint());
    case value::Kind::Float:
      return v.asFloat();
    case value::Kind::String:
      // Text follows the float rules here, so the result can differ from toInt64: "017" is 17 here
      // and 15 there, and "0x10" is 0 here and 16 there.
      return parseGoFloat(v.asString()).value_or(0);
    default:
      return 0;
  }
}

std::string strval(const Value& v) {
  if (v.isString()) return v.asString();
  if (v.isList() && v.goType() == value::GoType::Uint8) {  // []byte is its text
    std::string s;
    for (const Value& b : v.list()) s += static_cast<char>(b.asUint());
    return s;
  }
  return value::toString(v);
}

std::vector<std::string> strslice(const Value& v) {
  std::vector<std::string> out;
  // Any list is taken item by item, a []byte too, although strval would read that as one text.
  if (v.isList()) {
    for (const Value& e : v.list())
      if (!e.isNil()) out.push_back(strval(e));
    return out;
  }
  if (v.isNil()) return out;
  out.push_back(strval(v));
  return out;
}

Value stringList(const std::vector<std::string>& items) {
  value::List l;
  l.reserve(items.size());
  for (const auto& s : items) l.push_back(Value::String(s));
  // The String element type matters to deepEqual, which finds lists of different element types
  // unequal even when their items match.
  return Value::FromList(std::move(l), value::GoType::String);
}

namespace {

// One pair's own content (kind, type, scalar, size); their elements are
// compared apart. `sub` receives the element pairs still to compare.
bool shallowEqual(const Value& a, const Value& b,
                  std::vector<std::pair<const Value*, const Value*>>& sub) {
  // Kinds are never converted, so an Int 1 and a Uint 1 differ.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case value::Kind::Null:
      return true;
    case value::Kind::Bool:
      return a.asBool() == b.asBool();
    case value::Kind::Int:
      return a.goType() == b.goType() && a.asInt() == b.asInt();
    case value::Kind::Uint:
      return a.goType() == b.goType() && a.asUint() == b.asUint();
    case value::Kind::Float:
      return a.goType() == b.goType() && a.asFloat() == b.asFloat();
    case value::Kind::String:
      return a.asString() == b.asString();
    case value::Kind::Complex:
      return a.asComplex() == b.asComplex();
    case value::Kind::List: {
      // A nil slice is not equal to an empty one.
      if (a.goType() != b.goType() || a.list().size() != b.list().size() ||
          a.isNilList() != b.isNilList())
        return false;
      for (size_t i = 0; i < a.list().size(); ++i) sub.emplace_back(&a.list()[i], &b.list()[i]);
      return true;
    }
    case value::Kind::Map: {
      // With equal sizes and unique keys, looking up the keys of a in b is enough; b cannot hold
      // an extra one.
      if (a.goType() != b.goType() || a.map().size() != b.map().size()) return false;
      for (const auto& [k, x] : a.map()) {
        auto it = b.map().find(k);
        if (it == b.map().end()) return false;
        sub.emplace_back(&x, &it->second);
      }
      return true;
    }
    case value::Kind::AnyMap: {
      if (a.anyMap().size() != b.anyMap().size()) return false;
      for (const auto& [k, x] : a.anyMap().entries()) {
        const Value* y = b.anyMap().find(k);
        if (!y) return false;
        sub.emplace_back(&x, y);
      }
      return true;
    }
    case value::Kind::Record: {
      const auto& ra = a.record();
      const auto& rb = b.record();
      if (ra.typeName != rb.typeName || ra.pointer != rb.pointer ||
          ra.fields.size() != rb.fields.size())
        return false;
      // Fields are paired by position, and only their values are queued for comparison.
      for (size_t i = 0; i < ra.fields.size(); ++i)
        sub.emplace_back(&ra.fields[i].second, &rb.fields[i].second);
      return true;
    }
    case value::Kind::Time: {
      const auto& ta = a.time();
      const auto& tb = b.time();
      // The same instant under another offset or location counts as different.
      return ta.sec == tb.sec && ta.nsec == tb.nsec && ta.offset == tb.offset &&
             ta.location == tb.location;
    }
  }
  return false;
}

bool isContainer(const Value& v) {
  return v.kind() == value::Kind::List || v.isAnyMapKind() || v.kind() == value::Kind::Record;
}

// The standard library has no hash for std::pair. The factor 31 makes the order of the two
// pointers matter.
struct PairHash {
  size_t operator()(const std::pair<const void*, const void*>& p) const {
    return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
  }
};

}  // namespace

// Iterative, so that depth costs no stack; a pair of containers met again
// counts as equal, so that values containing themselves compare as well.
bool deepEqual(const Value& a, const Value& b) {
  std::vector<std::pair<const Value*, const Value*>> todo{{&a, &b}};
  std::unordered_set<std::pair<const void*, const void*>, PairHash> seen;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (isContainer(*x) && x->kind() == y->kind()) {
      // A container shared by both sides is not opened, so a list holding NaN equals itself
      // although NaN never equals NaN. The nil test still tells a nil list from an empty one.
      if (x->identity() == y->identity() && x->isNilList() == y->isNilList()) continue;
      // Skipping a pair met before ends cycles, and it hides no difference: a mismatch found
      // through the first meeting makes the whole result false.
      if (!seen.emplace(x->identity(), y->identity()).second) continue;
    }
    if (!shallowEqual(*x, *y, todo)) return false;
  }
  return true;
}

bool isEmpty(const Value& v) {
  switch (v.kind()) {
    case value::Kind::Null:
      return true;
    // Records and times never count as empty, whatever their fields hold; the kinds without a case
    // of their own go by their truth value.
    case value::Kind::Record:
      return false;
    case value::Kind::Time:
      return false;
    default:
      return !v.isTrue();
  }
}

std::string kindForMessage(const Value& v) { return std::string(v.kindName()); }

}  // namespace funcs
