// Semantic versions: loose parsing ("v1.2" is 1.2.0), precedence, and the
// constraint language chart authors write: comparisons, "~", "^", wildcards,
// hyphen ranges, ","/space for "and", "||" for "or".
#include "funcs/semver.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "funcs/support.h"

namespace funcs {

namespace {

// Parts that were not written stay 0, which is how "v1.2" becomes 1.2.0. The original keeps the
// text as given, including its "v".
struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, meta, original;
};

// A version inside a constraint: parts may be wildcards or missing.
struct Bound {
  // Missing and wildcard parts are 0 here, so this is the lowest release the bound covers: "1.x"
  // is held as 1.0.0 with one part given.
  Version v;
  int given = 0;  // how many of major, minor, patch are concrete numbers
  bool wildcard = false;
};

std::vector<std::string> dotted(const std::string& s);

// Accepts dot-separated, nonempty identifiers made of letters, digits and hyphens; "rc.1" passes
// and "rc..1" does not.
bool identChars(std::string_view s) {
  if (s.empty()) return false;
  for (const std::string& id : dotted(std::string(s))) {
    if (id.empty()) return false;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A decimal number that fits 64 bits.
bool parseNumber(std::string_view s, uint64_t& out) {
  if (!allDigits(s)) return false;
  out = 0;
  for (char c : s) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (out > (UINT64_MAX - d) / 10) return false;
    out = out * 10 + d;
  }
  return true;
}

// Splits "1.2.3-pre+meta" into its numeric parts and suffixes.
bool splitVersion(std::string_view s, std::vector<std::string_view>& nums, std::string& pre,
                  std::string& meta) {
  if (!s.empty() && s[0] == 'v') s.remove_prefix(1);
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

// Takes one to three plain numbers with optional suffixes. Wildcards, surrounding spaces and a
// fourth number all give nullopt.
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

// Why `s` is no version: a numeric part too big for 64 bits is named.
std::string invalidVersion(std::string_view s) {
  std::vector<std::string_view> nums;
  std::string pre, meta;
  if (splitVersion(s, nums, pre, meta))
    for (std::string_view n : nums) {
      uint64_t v;
      if (allDigits(n) && !parseNumber(n, v))
        return fmt::format(
            "Error parsing version segment: strconv.ParseUint: parsing \"{}\": value out of range",
            n);
    }
  return "Invalid Semantic Version";
}

// Numeric pre-release identifiers may not carry leading zeros ("1.2.3-01").
bool leadingZeroPrerelease(const Version& v) {
  if (v.pre.empty()) return false;
  for (const std::string& id : dotted(v.pre)) {
    if (id.size() > 1 && id[0] == '0' && allDigits(id)) return true;
  }
  return false;
}

// What the numbers of a constraint's versions are read from.
bool numberChar(char c) {
  return (c >= '0' && c <= '9') || c == 'x' || c == 'X' || c == '*' || c == '|';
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
    if (b.wildcard) {
      // What follows a wildcard is not read: "x.1" reads as "x", and so does "x.|".
      if (std::ranges::all_of(nums[i], numberChar) && !nums[i].empty()) continue;
      return std::nullopt;
    }
    if (!parseNumber(nums[i], *parts[i])) return std::nullopt;
    b.given = static_cast<int>(i) + 1;
  }
  if (leadingZeroPrerelease(b.v)) return std::nullopt;
  return b;
}

// Returns at least one piece and keeps empty ones, which identChars depends on to refuse doubled
// or trailing dots.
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
    // Numbers compare by value, so "rc.2" is below "rc.10", which a text comparison would reverse.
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
  // When all shared identifiers are equal, the longer list ranks higher: "alpha" is below
  // "alpha.1".
  return x.size() < y.size() ? -1 : x.size() > y.size();
}

// Returns a negative, zero or positive result. Build metadata is ignored, so 1.0.0+a and 1.0.0+b
// are equal.
int compare(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // With equal numbers a release outranks its pre-releases: 1.0.0-rc is below 1.0.0.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  return a.pre.empty() ? 0 : compareIds(a.pre, b.pre);
}

struct Constraint {
  std::string op;
  Bound b;

  bool matchesUnderWildcardMajor(const Version& v, int cmp) const;

  bool matches(const Version& v) const {
    const Version& c = b.v;
    int cmp = compare(v, c);
    // "!=" a whole version holds for every other one, pre-releases too.
    if (op == "!=" && b.given == 3) return cmp != 0;
    // A pre-release only satisfies constraints that mention pre-releases.
    if (!v.pre.empty() && b.v.pre.empty()) return false;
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
      // "~0.0.0" holds for every release.
      if (b.given == 3 && c.major == 0 && c.minor == 0 && c.patch == 0 && c.pre.empty())
        return true;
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

// The white space constraints are written with (a regular expression's \s).
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// An operator added here also needs a branch in Constraint::matches, which answers false for those
// it does not know.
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

// Comparisons apart by white space or by one comma, white space around the whole.
std::optional<Group> parseGroup(std::string_view s) {
  size_t i = 0;
  auto skipBlank = [&] {
    size_t from = i;
    while (i < s.size() && blank(s[i])) ++i;
    return i > from;
  };
  skipBlank();
  Group g;
  while (true) {
    size_t b = i;
    while (i < s.size() && std::string_view("=!<>~^").find(s[i]) != std::string_view::npos) ++i;
    std::string_view op = s.substr(b, i - b);
    if (!op.empty() && !isOp(op)) return std::nullopt;
    skipBlank();
    b = i;
    while (i < s.size() && !blank(s[i]) && s[i] != ',') ++i;
    if (i == b) return std::nullopt;
    auto c = parseConstraint(op, s.substr(b, i - b));
    if (!c) return std::nullopt;
    g.push_back(*c);
    bool apart = skipBlank();
    if (i == s.size()) return g;
    if (s[i] == ',') {
      ++i;
      skipBlank();
      if (i == s.size()) return std::nullopt;
    } else if (!apart) {
      return std::nullopt;
    }
  }
}

// The constraint with every malformed number ("0x10", "1x", "|", one too big
// for 64 bits) in a version's numeric part put as 0: a constraint that only
// such numbers spoil is well formed but cannot be read, which is reported
// apart from a malformed one. The alternatives of a constraint are read in
// order, and the first that fails names the failure.
std::string withMalformedNumbersZeroed(std::string_view piece) {
  std::string out;
  bool suffix = false;   // inside a pre-release or build part
  bool pre = false;      // inside a pre-release part
  bool idStart = false;  // at the start of one of its identifiers
  for (size_t i = 0; i < piece.size();) {
    char c = piece[i];
    if (!numberChar(c)) {
      if (blank(c) || c == ',') suffix = pre = false;
      bool opens = (c == '-' || c == '+') && i > 0 && !blank(piece[i - 1]) && !(suffix && c == '-');
      if (opens) {
        suffix = true;
        pre = c == '-';
      }
      idStart = pre && (opens || c == '.');
      out += c;
      ++i;
      continue;
    }
    size_t end = i;
    while (end < piece.size() && numberChar(piece[end])) ++end;
    std::string_view run = piece.substr(i, end - i);
    uint64_t n;
    bool wild = run == "x" || run == "X" || run == "*";
    // A numeric pre-release identifier with a leading zero ("1.2.3-01").
    bool leadingZero = idStart && run.size() > 1 && run[0] == '0' && allDigits(run) &&
                       (end == piece.size() || piece[end] == '.' || piece[end] == '+' ||
                        piece[end] == ',' || blank(piece[end]));
    if (suffix)
      out += leadingZero ? "0" : std::string(run);
    else
      out += wild || parseNumber(run, n) ? std::string(run) : "0";
    idStart = false;
    i = end;
  }
  return out;
}

// Well formed, but a number in it cannot be read.
bool onlyNumbersSpoil(std::string_view piece) {
  std::string zeroed = withMalformedNumbersZeroed(piece);
  // The text must have changed and must parse afterwards: ">=1x" turns into ">=0" and qualifies,
  // whereas ">>1" stays the same and does not.
  return zeroed != piece && parseGroup(zeroed).has_value();
}

// Version text as a hyphen range's ends are read: v? N(.N)?(.N)?(-P)?(+M)?,
// N of numberChar, P and M dotted identifiers.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// The end of the longest version text at s[i], or npos.
size_t versionEnd(std::string_view s, size_t i) {
  auto run = [&](size_t j, bool (*in)(char)) {
    while (j < s.size() && in(s[j])) ++j;
    return j;
  };
  if (i < s.size() && s[i] == 'v' && i + 1 < s.size() && numberChar(s[i + 1])) ++i;
  size_t j = run(i, numberChar);
  if (j == i) return std::string_view::npos;
  for (int part = 0; part < 2 && j + 1 < s.size() && s[j] == '.' && numberChar(s[j + 1]); ++part)
    j = run(j + 1, numberChar);
  for (char lead : {'-', '+'}) {
    if (j + 1 >= s.size() || s[j] != lead || !identChar(s[j + 1])) continue;
    j = run(j + 1, identChar);
    while (j + 1 < s.size() && s[j] == '.' && identChar(s[j + 1])) j = run(j + 1, identChar);
  }
  return j;
}

// For each start in [from, to): whether s[start, to) is version text as a
// whole. Worked out from the end, so one pass does every start.
std::vector<char> wholeVersionsFrom(std::string_view s, size_t from, size_t to) {
  size_t n = to - from;
  auto at = [&](size_t k) { return k < n ? s[from + k] : '\0'; };
  // ids[k]: s[k..) is I(.I)*; meta[k]: (+I(.I)*)?; preIds[k]: I(.I)*(+...)?;
  // tail[k]: (-I(.I)*)?(+...)?; numsJ[k]: N then J-1 more ".N" at most, then tail.
  std::vector<char> ids(n + 2), meta(n + 2), preIds(n + 2), tail(n + 2), nums1(n + 2), nums2(n + 2),
      nums3(n + 2), whole(n);
  meta[n] = tail[n] = true;
  for (size_t k = n; k-- > 0;) {
    char c = at(k), next = at(k + 1);
    if (identChar(c)) {
      ids[k] = k + 1 == n || ids[k + 1] || (next == '.' && ids[k + 2]);
      preIds[k] = meta[k + 1] || preIds[k + 1] || (next == '.' && preIds[k + 2]);
    }
    meta[k] = c == '+' && ids[k + 1];
    tail[k] = meta[k] || (c == '-' && preIds[k + 1]);
    if (numberChar(c)) {
      nums1[k] = tail[k + 1] || nums1[k + 1];
      nums2[k] = tail[k + 1] || nums2[k + 1] || (next == '.' && nums1[k + 2]);
      nums3[k] = tail[k + 1] || nums3[k + 1] || (next == '.' && nums2[k + 2]);
    }
    whole[k] = nums3[k] || (c == 'v' && nums3[k + 1]);
  }
  return whole;
}

// Hyphen ranges written as the comparisons they stand for, as the constraint
// parser does before anything else: every "A - B" (with the white space
// around it) becomes ">= A, <= B". A is the whole of a word, or its end; B is
// as much version text as follows, the rest of its word left joined on.
std::string rewriteHyphenRanges(std::string_view s) {
  std::string out;
  size_t done = 0;  // s[0, done) is written
  size_t i = 0;
  while (i < s.size()) {
    size_t lead = i;  // the white space before the word, as far back as what is written
    while (i < s.size() && blank(s[i])) ++i;
    size_t word = i;
    while (i < s.size() && !blank(s[i])) ++i;
    if (word == i) break;
    size_t j = i, k;
    while (j < s.size() && blank(s[j])) ++j;
    bool dash = j > i && j + 1 < s.size() && s[j] == '-' && blank(s[j + 1]);
    if (!dash) continue;
    for (k = j + 1; k < s.size() && blank(s[k]);) ++k;
    size_t hiEnd = versionEnd(s, k);
    if (hiEnd == std::string_view::npos) continue;
    std::vector<char> whole = wholeVersionsFrom(s, word, i);
    size_t lo = 0;
    while (lo < whole.size() && !whole[lo]) ++lo;
    if (lo == whole.size()) continue;
    size_t start = lo == 0 ? lead : word + lo;
    out.append(s.substr(done, start - done));
    out += ">= ";
    out.append(s.substr(word + lo, i - word - lo));
    out += ", <= ";
    out.append(s.substr(k, hiEnd - k));
    for (i = hiEnd; i < s.size() && blank(s[i]);) ++i;
    done = i;
  }
  out.append(s.substr(done));
  return out;
}

errors::Result<std::vector<Group>> parseConstraints(const std::string& given) {
  std::string text = rewriteHyphenRanges(given);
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
  if (!v) return Value::String(invalidVersion(text));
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
    if (!v) return failWith(invalidVersion(a[0].asString()));
    if (leadingZeroPrerelease(*v)) return failWith("Version segment starts with 0");
    return versionRecord(*v);
  });
  def(m, "semverCompare", {P::String, P::String}, [](Args a) -> Result {
    auto groups = parseConstraints(a[0].asString());
    if (!groups) return std::unexpected(groups.error());
    auto v = parseVersion(a[1].asString());
    if (!v) return failWith(invalidVersion(a[1].asString()));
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
