// Regular expressions (RE2 syntax, linear time) with the match iteration,
// replacement templates ($1, ${name}, $$) and error texts template users know.
#include <re2/re2.h>

#include <memory>

#include "funcs/support.h"
#include "value/format.h"
#include "value/limits.h"

namespace funcs {

namespace {

std::string errorReason(RE2::ErrorCode code) {
  switch (code) {
    case RE2::ErrorBadEscape:
      return "invalid escape sequence";
    case RE2::ErrorBadCharClass:
      return "invalid character class";
    case RE2::ErrorBadCharRange:
      return "invalid character class range";
    case RE2::ErrorMissingBracket:
      return "missing closing ]";
    case RE2::ErrorMissingParen:
      return "missing closing )";
    case RE2::ErrorUnexpectedParen:
      return "unexpected )";
    case RE2::ErrorTrailingBackslash:
      return "trailing backslash at end of expression";
    case RE2::ErrorRepeatArgument:
      return "missing argument to repetition operator";
    case RE2::ErrorRepeatSize:
      return "invalid repeat count";
    case RE2::ErrorRepeatOp:
      return "invalid nested repetition operator";
    case RE2::ErrorBadPerlOp:
      return "invalid or unsupported Perl syntax";
    case RE2::ErrorBadUTF8:
      return "invalid UTF-8";
    case RE2::ErrorBadNamedCapture:
      return "invalid named capture";
    case RE2::ErrorPatternTooLarge:
      return "expression too large";
    default:
      return "invalid regular expression";
  }
}

std::string quoteExpr(const std::string& s) {
  return value::canBackquote(s) ? "`" + s + "`" : value::quote(s);
}

// RE2's \C (any byte) has no counterpart in the syntax users write: it is a bad escape.
bool hasAnyByteEscape(const std::string& expr) {
  // Walks the pattern one escape at a time. Stepping over both characters of a pair keeps an
  // escaped backslash followed by a plain C from being read as the any-byte escape.
  for (size_t i = 0; i + 1 < expr.size(); ++i) {
    if (expr[i] != '\\') continue;
    if (expr[i + 1] == 'C') return true;
    if (expr[i + 1] == 'Q') {  // \Q...\E is literal text
      size_t end = expr.find("\\E", i + 2);
      // An unclosed \Q makes the rest of the pattern literal, so no escape can follow.
      if (end == std::string::npos) return false;
      // Together with the two increments that follow, this resumes right after the \E.
      i = end;
    }
    ++i;
  }
  return false;
}

// Where the first byte that does not begin a valid UTF-8 rune is (surrogate
// halves are not valid), or npos.
size_t firstInvalidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    bool invalid = false;
    value::decodeUtf8(s, i, &invalid);
    if (invalid) return at;
  }
  return std::string_view::npos;
}

// The text an invalid-UTF-8 error names: the expression from the bad byte on,
// or, inside \Q...\E, the literal text from it to the \E.
std::string invalidUtf8Text(const std::string& expr, size_t bad) {
  for (size_t i = 0; i + 1 < expr.size() && i < bad; ++i) {
    if (expr[i] != '\\') continue;
    if (expr[i + 1] == 'Q') {
      size_t end = expr.find("\\E", i + 2);
      if (end == std::string::npos || end > bad)
        return expr.substr(bad, end == std::string::npos ? std::string::npos : end - bad);
      i = end;
    }
    ++i;
  }
  return expr.substr(bad);
}

// The memory one compiled expression may use (its program and the caches of
// its matchers); a larger expression fails to compile with "expression too large".
constexpr int64_t kMaxRegexMemory = int64_t(8) << 20;

// The compiled pattern, or "error parsing regexp: ..." (prefixed with
// "regexp: Compile(`PATTERN`): " unless `bare`).
errors::Result<std::unique_ptr<RE2>> compile(const std::string& expr, bool bare = false) {
  std::string prefix = bare ? "" : "regexp: Compile(" + quoteExpr(expr) + "): ";
  if (hasAnyByteEscape(expr))
    return failWith(prefix + "error parsing regexp: invalid escape sequence: `\\C`");
  RE2::Options opts;
  opts.set_log_errors(false);
  opts.set_max_mem(kMaxRegexMemory);
  auto re = std::make_unique<RE2>(expr, opts);
  size_t bad = firstInvalidUtf8(expr);
  // RE2 takes encoded surrogate halves; the language's expressions do not.
  if (re->ok() && bad != std::string::npos)
    return failWith(prefix + "error parsing regexp: invalid UTF-8: `" + invalidUtf8Text(expr, bad) +
                    "`");
  if (re->ok()) return re;
  std::string reason = errorReason(re->error_code());
  std::string arg = re->error_arg();
  if (re->error_code() == RE2::ErrorBadUTF8 && bad != std::string::npos)
    arg = invalidUtf8Text(expr, bad);
  // Unbalanced parentheses are reported against the whole expression.
  if (re->error_code() == RE2::ErrorMissingParen || re->error_code() == RE2::ErrorUnexpectedParen ||
      re->error_code() == RE2::ErrorPatternTooLarge)
    arg = expr;
  return failWith(prefix + "error parsing regexp: " + reason + ": `" + arg + "`");
}

// Go's regexp.QuoteMeta: every metacharacter behind a backslash.
std::string quoteMeta(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string_view("\\.+*?()|[]{}^$").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Returns 1 at the end of the text, which lets the match loops step past the last position and
// stop.
size_t runeWidth(std::string_view s, size_t pos) {
  if (pos >= s.size()) return 1;
  size_t j = pos;
  value::decodeUtf8(s, j);
  return j - pos;
}

// The text a pattern is matched against. The language's expressions read each
// invalid byte as U+FFFD, one byte wide ("." matches it), where RE2 would
// match nothing there: the matcher gets the text with each such byte written
// as U+FFFD, and what comes out is cut from the text as given.
class Subject {
 public:
  explicit Subject(std::string_view s) : given_(s) {
    if (firstInvalidUtf8(s) == std::string_view::npos) return;
    text_.reserve(s.size() + 16);
    map_.reserve(s.size() + 17);
    for (size_t i = 0; i < s.size();) {
      size_t b = i;
      bool invalid = false;
      value::decodeUtf8(s, i, &invalid);
      if (invalid) {
        text_ += "\xEF\xBF\xBD";
        map_.insert(map_.end(), 3, b);
      } else {
        text_.append(s, b, i - b);
        for (size_t k = b; k < i; ++k) map_.push_back(k);
      }
    }
    map_.push_back(s.size());
  }
  /// What the matcher reads.
  std::string_view text() const { return map_.empty() ? given_ : std::string_view(text_); }
  /// The given text's offset for an offset in text().
  size_t given(size_t at) const { return map_.empty() ? at : map_[at]; }
  /// The given text's part for a part of text() (a missing group stays missing).
  std::string_view given(std::string_view part) const {
    if (!part.data() || map_.empty()) return part;
    size_t b = given(static_cast<size_t>(part.data() - text_.data()));
    size_t e = given(static_cast<size_t>(part.data() - text_.data()) + part.size());
    return given_.substr(b, e - b);
  }
  std::string_view given(size_t b, size_t e) const {
    return given_.substr(given(b), given(e) - given(b));
  }

 private:
  std::string_view given_;
  std::string text_;
  std::vector<size_t> map_;  // text() offset -> given offset, one past the end included
};

// One match and its first `groups` - 1 groups, as byte offsets; nullopt when
// none from `pos`. Only the groups asked for are tracked: the matcher's memory
// grows with their number times the pattern's size.
std::optional<std::vector<std::string_view>> matchAt(const RE2& re, std::string_view s, size_t pos,
                                                     int groups = 1) {
  std::vector<re2::StringPiece> sub(groups);
  if (!re.Match(re2::StringPiece(s.data(), s.size()), pos, s.size(), RE2::UNANCHORED, sub.data(),
                groups))
    return std::nullopt;
  std::vector<std::string_view> out;
  out.reserve(sub.size());
  for (const auto& p : sub) out.emplace_back(p.data(), p.size());
  return out;
}

// The part must be a view into s itself; a copy with equal text would give a meaningless offset.
size_t offsetOf(std::string_view s, std::string_view part) {
  return static_cast<size_t>(part.data() - s.data());
}

// Successive matches; an empty match right after the previous one is skipped.
std::vector<std::vector<std::string_view>> allMatches(const RE2& re, std::string_view s,
                                                      int64_t n) {
  std::vector<std::vector<std::string_view>> out;
  // Each round moves pos forward by at least one byte, so a text of length L has at most L + 1
  // matches and this limit never cuts any off.
  if (n < 0) n = static_cast<int64_t>(s.size()) + 1;
  int64_t prevEnd = -1;
  for (size_t pos = 0; static_cast<int64_t>(out.size()) < n && pos <= s.size();) {
    auto m = matchAt(re, s, pos);
    if (!m) break;
    size_t b = offsetOf(s, (*m)[0]), e = b + (*m)[0].size();
    bool accept = true;
    // True for an empty match exactly at pos, where the search must be pushed on by one character
    // or it would find the same match forever. With "a*" on "baab" this yields "" at 0, "aa" at 1,
    // nothing at 3 because the previous match ended there, and "" at 4.
    if (e == pos) {
      if (static_cast<int64_t>(b) == prevEnd) accept = false;
      pos += runeWidth(s, pos);
    } else {
      pos = e;
    }
    prevEnd = static_cast<int64_t>(e);
    if (accept) out.push_back(std::move(*m));
  }
  return out;
}

// Walks the replacement template: `text` gets the literal pieces, `group` the
// index of each $1, $name or ${name} (-1 for a name the pattern lacks).
template <class Text, class Group>
void scanTemplate(std::string_view tmpl, const RE2& re, Text text, Group group) {
  const auto& names = re.NamedCapturingGroups();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '$' || i + 1 >= tmpl.size()) {
      text(tmpl.substr(i, 1));
      continue;
    }
    if (tmpl[i + 1] == '$') {
      text("$");
      ++i;
      continue;
    }
    bool braced = tmpl[i + 1] == '{';
    size_t b = i + (braced ? 2 : 1), e = b;
    while (e < tmpl.size() && (std::isalnum(static_cast<unsigned char>(tmpl[e])) || tmpl[e] == '_'))
      ++e;
    if (e == b || (braced && (e >= tmpl.size() || tmpl[e] != '}'))) {
      text("$");
      continue;
    }
    std::string name(tmpl.substr(b, e - b));
    int index = -1;
    if (name.find_first_not_of("0123456789") == std::string::npos) {
      if (name.size() < 10) index = std::stoi(name);
    } else if (auto it = names.find(name); it != names.end()) {
      index = it->second;
    }
    group(index);
    i = braced ? e : e - 1;
  }
}

// Appends the replacement template with $1, $name, ${name} and $$ expanded.
void expand(std::string& out, std::string_view tmpl, const RE2& re,
            const std::vector<std::string_view>& m, const Subject& subject) {
  scanTemplate(
      tmpl, re, [&](std::string_view t) { out += t; },
      [&](int g) {
        if (g >= 0 && g < static_cast<int>(m.size()) && m[g].data()) out += subject.given(m[g]);
      });
}

// How many groups (the whole match included) the replacement template needs.
int groupsUsed(std::string_view tmpl, const RE2& re) {
  int most = 0;
  scanTemplate(
      tmpl, re, [](std::string_view) {}, [&](int g) { most = std::max(most, g); });
  return std::min(most, re.NumberOfCapturingGroups()) + 1;
}

std::string replaceAll(const RE2& re, const Subject& subject, std::string_view repl, bool literal) {
  std::string_view s = subject.text();
  std::string out;
  size_t lastEnd = 0, pos = 0;
  int groups = literal ? 1 : groupsUsed(repl, re);
  while (pos <= s.size()) {
    if (out.size() > value::kMaxTextSize) throw value::LimitError(value::textTooLarge(out.size()));
    auto m = matchAt(re, s, pos, groups);
    if (!m) break;
    size_t b = offsetOf(s, (*m)[0]), e = b + (*m)[0].size();
    out += subject.given(lastEnd, b);
    // No replacement for an empty match right after another match.
    if (e > lastEnd || b == 0) {
      if (literal)
        out += repl;
      else
        expand(out, repl, re, *m, subject);
    }
    lastEnd = e;
    size_t w = runeWidth(s, pos);
    if (pos + w > e)
      pos += w;
    else if (pos + 1 > e)
      pos += 1;
    else
      pos = e;
  }
  out += subject.given(std::min(lastEnd, s.size()), s.size());
  return out;
}

std::vector<std::string> split(const RE2& re, const std::string& expr, const Subject& subject,
                               int64_t n) {
  std::string_view s = subject.text();
  std::vector<std::string> out;
  if (n == 0) return out;
  if (!expr.empty() && s.empty()) return {""};
  size_t beg = 0, end = 0;
  for (const auto& m : allMatches(re, s, n)) {
    if (n > 0 && static_cast<int64_t>(out.size()) == n - 1) break;
    size_t b = offsetOf(s, m[0]);
    end = b;
    if (b + m[0].size() != 0) out.emplace_back(subject.given(beg, end));
    beg = b + m[0].size();
  }
  if (end != s.size()) out.emplace_back(subject.given(beg, s.size()));
  return out;
}

// Registers a function whose first argument is a pattern that must compile,
// and its must form, whose failure is the bare compile error.
template <class F>
void defRegex(gotmpl::FuncMap& m, const std::string& name, std::initializer_list<P> rest, F f) {
  std::vector<P> params{P::String};
  params.insert(params.end(), rest.begin(), rest.end());
  for (bool must : {false, true}) {
    // Swaps the first letter for "mustR", so regexFind becomes mustRegexFind; the name has to
    // start with "r".
    std::string fname = must ? "mustR" + name.substr(1) : name;
    m[fname] = gotmpl::Func{params, std::nullopt, [f, must](Args a) -> Result {
                              // The pattern is compiled anew on each call. The callback receives
                              // the full argument list, so the text is a[1] and not a[0].
                              auto re = compile(a[0].asString(), must);
                              if (!re) return std::unexpected(re.error());
                              return f(**re, a);
                            }};
  }
}

}  // namespace

void registerRegex(gotmpl::FuncMap& m) {
  // A pattern that does not compile matches nothing; the must form reports it.
  def(m, "regexMatch", {P::String, P::String}, [](Args a) -> Result {
    auto re = compile(a[0].asString());
    return Value::Bool(re && matchAt(**re, Subject(a[1].asString()).text(), 0, 0).has_value());
  });
  def(m, "mustRegexMatch", {P::String, P::String}, [](Args a) -> Result {
    auto re = compile(a[0].asString(), true);
    if (!re) return std::unexpected(re.error());
    return Value::Bool(matchAt(**re, Subject(a[1].asString()).text(), 0, 0).has_value());
  });
  def(m, "regexQuoteMeta", {P::String},
      [](Args a) -> Result { return Value::String(quoteMeta(a[0].asString())); });
  defRegex(m, "regexFindAll", {P::String, P::Int}, [](const RE2& re, Args a) -> Result {
    std::vector<std::string> out;
    Subject subject(a[1].asString());
    for (const auto& mt : allMatches(re, subject.text(), a[2].asInt()))
      out.emplace_back(subject.given(mt[0]));
    // No match at all is a nil slice, which JSON writes as null.
    if (out.empty()) return Value::NilList(value::GoType::String);
    return stringList(out);
  });
  defRegex(m, "regexFind", {P::String}, [](const RE2& re, Args a) -> Result {
    Subject subject(a[1].asString());
    auto mt = matchAt(re, subject.text(), 0);
    return Value::String(mt ? std::string(subject.given((*mt)[0])) : "");
  });
  defRegex(m, "regexReplaceAll", {P::String, P::String}, [](const RE2& re, Args a) -> Result {
    return Value::String(replaceAll(re, Subject(a[1].asString()), a[2].asString(), false));
  });
  defRegex(m, "regexReplaceAllLiteral", {P::String, P::String},
           [](const RE2& re, Args a) -> Result {
             return Value::String(replaceAll(re, Subject(a[1].asString()), a[2].asString(), true));
           });
  defRegex(m, "regexSplit", {P::String, P::Int}, [](const RE2& re, Args a) -> Result {
    // A count of zero asks for nothing and gets a nil slice.
    if (a[2].asInt() == 0) return Value::NilList(value::GoType::String);
    return stringList(split(re, a[0].asString(), Subject(a[1].asString()), a[2].asInt()));
  });
}

}  // namespace funcs
