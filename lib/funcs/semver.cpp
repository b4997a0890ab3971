// Semantic versions: loose parsing ("v1.2" is 1.2.0), precedence, and the
// constraint language chart authors write: comparisons, "~", "^", wildcards,
// hyphen ranges, ","/space for "and", "||" for "or".
#include "funcs/semver.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "funcs/support.h"

namespace funcs {

namespace {

struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, meta, original;
};

// A version inside a constraint: parts may be wildcards or missing.
struct Bound {
  Version v;
  int given = 0;  // how many of major, minor, patch are concrete numbers
  bool wildcard = false;
};

std::vector<std::string> dotted(const std::string& s);

bool identChars(std::string_view s) {
  if (s.empty()) return false;
  for (const std::string& id : dotted(std::string(s))) {
    if (id.empty()) return false;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

bool parseNumber(std::string_view s, uint64_t& out) {
  if (s.empty() || s.size() > 19) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// Splits "1.2.3-pre+meta" into its numeric parts and suffixes.
bool splitVersion(std::string_view s, std::vector<std::string_view>& nums, std::string& pre,
                  std::string& meta) {
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
  size_t plus = s.find('+');
  if (plus != std::string_view::npos) {
    meta = std::string(s.substr(plus + 1));
    if (!identChars(meta)) return false;
    s = s.substr(0, plus);
  }
  size_t dash = s.find('-');
  if (dash != std::string_view::npos) {
    pre = std::string(s.substr(dash + 1));
    if (!identChars(pre)) return false;
    s = s.substr(0, dash);
  }
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    nums.push_back(
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return !nums.empty() && nums.size() <= 3;
}

std::optional<Version> parseVersion(std::string_view s) {
  Version v;
  v.original = std::string(s);
  std::vector<std::string_view> nums;
  if (!splitVersion(s, nums, v.pre, v.meta)) return std::nullopt;
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (size_t i = 0; i < nums.size(); ++i)
    if (!parseNumber(nums[i], *parts[i])) return std::nullopt;
  return v;
}

// Numeric pre-release identifiers may not carry leading zeros ("1.2.3-01").
bool leadingZeroPrerelease(const Version& v) {
  if (v.pre.empty()) return false;
  for (const std::string& id : dotted(v.pre)) {
    uint64_t n;
    if (id.size() > 1 && id[0] == '0' && parseNumber(id, n)) return true;
  }
  return false;
}

std::optional<Bound> parseBound(std::string_view s) {
  Bound b;
  std::vector<std::string_view> nums;
  if (!splitVersion(s, nums, b.v.pre, b.v.meta)) return std::nullopt;
  uint64_t* parts[] = {&b.v.major, &b.v.minor, &b.v.patch};
  for (size_t i = 0; i < nums.size(); ++i) {
    if (nums[i] == "x" || nums[i] == "X" || nums[i] == "*") {
      b.wildcard = true;
      continue;
    }
    if (!parseNumber(nums[i], *parts[i])) return std::nullopt;
    if (b.wildcard) {
      // A number after a wildcard is a wildcard too: "x.1" reads as "x".
      *parts[i] = 0;
      continue;
    }
    b.given = static_cast<int>(i) + 1;
  }
  return b;
}

std::vector<std::string> dotted(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t dot; (dot = s.find('.', start)) != std::string::npos; start = dot + 1)
    out.push_back(s.substr(start, dot - start));
  out.push_back(s.substr(start));
  return out;
}

// Pre-release precedence: numeric identifiers numerically and below text ones.
int compareIds(const std::string& a, const std::string& b) {
  std::vector<std::string> x = dotted(a), y = dotted(b);
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    uint64_t nx, ny;
    bool dx = parseNumber(x[i], nx), dy = parseNumber(y[i], ny);
    int c;
    if (dx && dy)
      c = nx < ny ? -1 : nx > ny;
    else if (dx || dy)
      c = dx ? -1 : 1;
    else
      c = x[i] < y[i] ? -1 : x[i] > y[i];
    if (c) return c;
  }
  return x.size() < y.size() ? -1 : x.size() > y.size();
}

int compare(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  return a.pre.empty() ? 0 : compareIds(a.pre, b.pre);
}

struct Constraint {
  std::string op;
  Bound b;

  bool matchesUnderWildcardMajor(const Version& v, int cmp) const;

  bool matches(const Version& v) const {
    // A pre-release only satisfies constraints that mention pre-releases.
    if (!v.pre.empty() && b.v.pre.empty()) return false;
    const Version& c = b.v;
    int cmp = compare(v, c);
    if (b.given == 0 && b.wildcard) return matchesUnderWildcardMajor(v, cmp);
    bool sameMajor = v.major == c.major, sameMinor = sameMajor && v.minor == c.minor;
    if (op == "" || op == "=")
      return b.given == 3 ? cmp == 0 : sameMajor && (b.given < 2 || sameMinor);
    if (op == "!=") return !Constraint{"=", b}.matches(v);
    if (op == ">") {
      if (b.given == 1) return v.major > c.major;
      if (b.given == 2) return v.major > c.major || (sameMajor && v.minor > c.minor);
      return cmp > 0;
    }
    if (op == ">=" || op == "=>") return cmp >= 0;
    if (op == "<") return cmp < 0;
    if (op == "<=" || op == "=<") {
      if (b.given == 1) return v.major <= c.major;
      if (b.given == 2) return v.major < c.major || (sameMajor && v.minor <= c.minor);
      return cmp <= 0;
    }
    if (op == "~" || op == "~>") {
      if (cmp < 0) return false;
      return sameMajor && (b.given == 1 || v.minor == c.minor);
    }
    if (op == "^") {
      if (cmp < 0) return false;
      if (c.major > 0 || b.given < 2) return sameMajor;
      if (c.minor > 0 || b.given < 3) return sameMinor;
      return sameMinor && v.patch == c.patch;
    }
    return false;
  }
};

// With a wildcard major ("x", ">=*", "<=x.1-beta") the constraint stands for
// 0.0.0 with its pre-release, and most operators compare with that as it is:
// ">x" holds for every version above 0.0.0 and "!=x" for every other one.
// "<=" keeps only the 0.0 line and "^" only 0.0.0 itself.
bool Constraint::matchesUnderWildcardMajor(const Version& v, int cmp) const {
  if (op == ">") return cmp > 0;
  if (op == "<") return cmp < 0;
  if (op == "!=") return cmp != 0;
  if (op == "<=" || op == "=<") return v.major == 0 && v.minor == 0;
  if (op == "^") return cmp >= 0 && v.major == 0 && v.minor == 0 && v.patch == 0;
  return cmp >= 0;  // "", "=", ">=", "=>", "~", "~>"
}

using Group = std::vector<Constraint>;

std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '\t')) ++i;
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != ',' && s[i] != '\t') ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

bool isOp(std::string_view t) {
  for (std::string_view op : {"=", "!=", ">", "<", ">=", "=>", "<=", "=<", "~", "~>", "^"})
    if (t == op) return true;
  return false;
}

std::optional<Constraint> parseConstraint(std::string_view op, std::string_view ver) {
  auto b = parseBound(ver);
  if (!b) return std::nullopt;
  return Constraint{std::string(op), *b};
}

std::optional<Group> parseGroup(std::string_view s) {
  std::vector<std::string_view> f = fields(s);
  Group g;
  for (size_t i = 0; i < f.size(); ++i) {
    // "1.2 - 1.4.5": an inclusive range.
    if (i + 2 < f.size() && f[i + 1] == "-") {
      auto lo = parseConstraint(">=", f[i]);
      auto hi = parseConstraint("<=", f[i + 2]);
      if (!lo || !hi) return std::nullopt;
      g.push_back(*lo);
      g.push_back(*hi);
      i += 2;
      continue;
    }
    std::string_view t = f[i];
    size_t n = 0;
    while (n < t.size() && std::string_view("=!<>~^").find(t[n]) != std::string_view::npos) ++n;
    std::string_view op = t.substr(0, n), ver = t.substr(n);
    if (n && !isOp(op)) return std::nullopt;
    if (ver.empty()) {
      if (!n || i + 1 >= f.size()) return std::nullopt;
      ver = f[++i];
    }
    auto c = parseConstraint(op, ver);
    if (!c) return std::nullopt;
    g.push_back(*c);
  }
  if (g.empty()) return std::nullopt;
  return g;
}

// The constraint with every malformed number ("0x10", "1x", "|", one too big
// for 64 bits) in a version's numeric part put as 0: a constraint that only
// such numbers spoil is well formed but cannot be read, which is reported
// apart from a malformed one. The alternatives of a constraint are read in
// order, and the first that fails names the failure.
std::string withMalformedNumbersZeroed(std::string_view piece) {
  auto numberChar = [](char c) {
    return (c >= '0' && c <= '9') || c == 'x' || c == 'X' || c == '*' || c == '|';
  };
  std::string out;
  bool suffix = false;  // inside a pre-release or build part
  for (size_t i = 0; i < piece.size();) {
    char c = piece[i];
    if (!numberChar(c)) {
      if (c == ' ' || c == ',') suffix = false;
      if ((c == '-' || c == '+') && i > 0 && piece[i - 1] != ' ') suffix = true;
      out += c;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < piece.size() && numberChar(piece[end])) ++end;
    std::string_view run = piece.substr(i, end - i);
    uint64_t n;
    bool wild = run == "x" || run == "X" || run == "*";
    out += suffix || wild || parseNumber(run, n) ? std::string(run) : "0";
    i = end;
  }
  return out;
}

// Well formed, but a number in it cannot be read.
bool onlyNumbersSpoil(std::string_view piece) {
  std::string zeroed = withMalformedNumbersZeroed(piece);
  return zeroed != piece && parseGroup(zeroed).has_value();
}

errors::Result<std::vector<Group>> parseConstraints(const std::string& text) {
  std::vector<Group> groups;
  size_t start = 0;
  while (true) {
    size_t bar = text.find("||", start);
    std::string_view piece = std::string_view(text).substr(
        start, bar == std::string::npos ? std::string::npos : bar - start);
    auto g = parseGroup(piece);
    if (!g) {
      if (onlyNumbersSpoil(piece)) return failWith("constraint Parser Error");
      return failWith("improper constraint: " + std::string(piece));
    }
    groups.push_back(std::move(*g));
    if (bar == std::string::npos) break;
    start = bar + 2;
  }
  return groups;
}

std::string canonical(const Version& v) {
  std::string out = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
  if (!v.pre.empty()) out += "-" + v.pre;
  if (!v.meta.empty()) out += "+" + v.meta;
  return out;
}

// *semver.Version (or, with `pointer` false, the semver.Version a method
// returns): its fields are unexported, templates reach them by its methods.
Value versionRecord(const Version& v, bool pointer = true) {
  value::Record r;
  r.typeName = "semver.Version";
  r.pointer = pointer;
  r.fields = {{"major", Value::Uint(v.major, value::GoType::Uint64)},
              {"minor", Value::Uint(v.minor, value::GoType::Uint64)},
              {"patch", Value::Uint(v.patch, value::GoType::Uint64)},
              {"pre", Value::String(v.pre)},
              {"metadata", Value::String(v.meta)},
              {"original", Value::String(v.original)}};
  r.stringer = canonical(v);
  return Value::FromRecord(std::move(r));
}

Version versionOf(const value::Record& r) {
  Version v;
  v.major = r.fields[0].second.asUint();
  v.minor = r.fields[1].second.asUint();
  v.patch = r.fields[2].second.asUint();
  v.pre = r.fields[3].second.asString();
  v.meta = r.fields[4].second.asString();
  v.original = r.fields[5].second.asString();
  return v;
}

// A new version as the increment and set methods make it: its original text is its canonical one.
Value derived(Version v) {
  v.original = canonical(v);
  return versionRecord(v, false);
}

bool suffixChars(const std::string& s) {
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  return true;
}

Value bytesOf(const std::string& s) {
  value::List l;
  l.reserve(s.size());
  for (unsigned char c : s) l.push_back(Value::Uint(c, value::GoType::Uint8));
  return Value::FromList(std::move(l), value::GoType::Uint8);
}

// Parses `text` into the record `self` points to, as the pointer methods that
// read a version in place do; the result is Go's error (nil on success).
Value readInto(const Value& self, std::string_view text) {
  auto v = parseVersion(text);
  if (!v) return Value::String("Invalid Semantic Version");
  if (leadingZeroPrerelease(*v)) return Value::String("Version segment starts with 0");
  self.sharedRecord() = versionRecord(*v).record();
  return Value();
}

const char* const kNilDeref = "runtime error: invalid memory address or nil pointer dereference";

gotmpl::MethodTable semverMethods() {
  using gotmpl::Method;
  using gotmpl::MethodParam;
  using Self = const Value&;
  const MethodParam version{P::Any, "*semver.Version"}, bytes{P::Any, "[]uint8"},
      text{P::String, {}}, any{P::Any, {}};
  auto of = [](Self self) { return versionOf(self.record()); };
  auto compareWith = [of](Self self, Args a) -> errors::Result<int> {
    if (a[0].isNil()) return failWith(kNilDeref);
    return compare(of(self), of(a[0]));
  };
  auto getter = [of](Value (*get)(const Version&)) {
    return Method{{}, false, false, [of, get](Self self, Args) -> Result { return get(of(self)); }};
  };
  gotmpl::MethodTable m;
  m["String"] = getter([](const Version& v) { return Value::String(canonical(v)); });
  m["Value"] = m["String"];
  m["Major"] = getter([](const Version& v) { return Value::Uint(v.major, value::GoType::Uint64); });
  m["Minor"] = getter([](const Version& v) { return Value::Uint(v.minor, value::GoType::Uint64); });
  m["Patch"] = getter([](const Version& v) { return Value::Uint(v.patch, value::GoType::Uint64); });
  m["Prerelease"] = getter([](const Version& v) { return Value::String(v.pre); });
  m["Metadata"] = getter([](const Version& v) { return Value::String(v.meta); });
  m["MarshalText"] = getter([](const Version& v) { return bytesOf(canonical(v)); });
  m["MarshalJSON"] = getter([](const Version& v) { return bytesOf("\"" + canonical(v) + "\""); });
  m["IncMajor"] = getter([](const Version& v) {
    return derived(Version{v.major + 1, 0, 0, "", "", ""});
  });
  m["IncMinor"] = getter([](const Version& v) {
    return derived(Version{v.major, v.minor + 1, 0, "", "", ""});
  });
  // A pre-release's next patch is its release.
  m["IncPatch"] = getter([](const Version& v) {
    return derived(Version{v.major, v.minor, v.pre.empty() ? v.patch + 1 : v.patch, "", "", ""});
  });
  m["SetPrerelease"] = Method{{text}, false, false, [of](Self self, Args a) -> Result {
                                Version v = of(self);
                                v.pre = a[0].asString();
                                if (!suffixChars(v.pre))
                                  return failWith("Invalid Prerelease string");
                                if (leadingZeroPrerelease(v))
                                  return failWith("Version segment starts with 0");
                                return derived(v);
                              }};
  m["SetMetadata"] = Method{{text}, false, false, [of](Self self, Args a) -> Result {
                              Version v = of(self);
                              v.meta = a[0].asString();
                              if (!suffixChars(v.meta)) return failWith("Invalid Metadata string");
                              return derived(v);
                            }};
  m["Original"] = Method{{}, true, false, [of](Self self, Args) -> Result {
                           return Value::String(of(self).original);
                         }};
  auto comparing = [compareWith, version](Value (*result)(int)) {
    return Method{{version}, true, false, [compareWith, result](Self self, Args a) -> Result {
                    auto c = compareWith(self, a);
                    if (!c) return std::unexpected(c.error());
                    return result(*c);
                  }};
  };
  m["Compare"] = comparing([](int c) { return Value::Int(c); });
  m["LessThan"] = comparing([](int c) { return Value::Bool(c < 0); });
  m["GreaterThan"] = comparing([](int c) { return Value::Bool(c > 0); });
  m["Equal"] = comparing([](int c) { return Value::Bool(c == 0); });
  m["UnmarshalText"] = Method{{bytes}, true, true, [](Self self, Args a) -> Result {
                                if (a[0].isNil()) return readInto(self, "");
                                return readInto(self, strval(a[0]));
                              }};
  m["UnmarshalJSON"] = Method{{bytes}, true, true, [](Self self, Args a) -> Result {
                                std::string s = a[0].isNil() ? "" : strval(a[0]);
                                if (s.size() < 2 || s.front() != '"' || s.back() != '"')
                                  return Value::String("unexpected end of JSON input");
                                return readInto(self, s.substr(1, s.size() - 2));
                              }};
  m["Scan"] = Method{{any}, true, true, [](Self self, Args a) -> Result {
                       if (a[0].isString()) return readInto(self, a[0].asString());
                       if (a[0].isList() && a[0].goType() == value::GoType::Uint8)
                         return readInto(self, strval(a[0]));
                       return Value::String("Invalid Semantic Version");
                     }};
  return m;
}

}  // namespace

std::string semverText(const value::Record& r) { return canonical(versionOf(r)); }

void registerSemver(gotmpl::FuncMap& m) {
  gotmpl::registerMethods("semver.Version", semverMethods());
  def(m, "semver", {P::String}, [](Args a) -> Result {
    auto v = parseVersion(a[0].asString());
    if (!v) return failWith("Invalid Semantic Version");
    if (leadingZeroPrerelease(*v)) return failWith("Version segment starts with 0");
    return versionRecord(*v);
  });
  def(m, "semverCompare", {P::String, P::String}, [](Args a) -> Result {
    auto groups = parseConstraints(a[0].asString());
    if (!groups) return std::unexpected(groups.error());
    auto v = parseVersion(a[1].asString());
    if (!v) return failWith("Invalid Semantic Version");
    if (leadingZeroPrerelease(*v)) return failWith("Version segment starts with 0");
    for (const Group& g : *groups) {
      bool all = true;
      for (const Constraint& c : g) all = all && c.matches(*v);
      if (all) return Value::Bool(true);
    }
    return Value::Bool(false);
  });
}

}  // namespace funcs
