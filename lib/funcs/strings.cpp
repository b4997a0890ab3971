// Text functions: trimming, case, searching, quoting, splitting and joining.
#include <fmt/format.h>

#include <algorithm>

#include "funcs/support.h"
#include "funcs/text_case.h"
#include "funcs/unicode_text.h"
#include "value/format.h"

namespace funcs {

namespace {

// Go's strings.Trim with a cutset of runes.
std::string trimCutset(std::string_view s, std::string_view cutset) {
  // Compares runes, so a multi-byte character in the cutset is matched whole. b and e are rune
  // indexes: "xxabcx" with cutset "x" gives 2 and 5, which the loops below turn into byte offsets
  // by decoding s again.
  std::u32string cut = runes(cutset);
  auto inCut = [&](char32_t r) { return cut.find(r) != std::u32string::npos; };
  std::u32string r = runes(s);
  size_t b = 0, e = r.size();
  while (b < e && inCut(r[b])) ++b;
  while (e > b && inCut(r[e - 1])) --e;
  // Keep the original bytes of the untouched middle (invalid bytes survive).
  size_t byteStart = 0, i = 0, idx = 0;
  while (idx < b) {
    value::decodeUtf8(s, i);
    ++idx;
  }
  byteStart = i;
  while (idx < e) {
    value::decodeUtf8(s, i);
    ++idx;
  }
  return std::string(s.substr(byteStart, i - byteStart));
}

// Go's strings.Replace(s, old, repl, -1); an empty `old` matches at every rune boundary.
std::string replaceAll(std::string_view s, std::string_view old, std::string_view repl) {
  std::string out;
  // An empty `old` needs its own branch, since the search loop below would find it at the same
  // position forever. "ab" with "-" gives "-a-b-".
  if (old.empty()) {
    out += repl;
    for (size_t i = 0; i < s.size();) {
      size_t j = i;
      value::decodeUtf8(s, j);
      out += s.substr(i, j - i);
      out += repl;
      i = j;
    }
    return out;
  }
  size_t pos = 0;
  // The search resumes after the matched text, so matches never overlap and inserted text is not
  // searched: "aaa" with "aa" replaced by "b" gives "ba".
  for (size_t hit; (hit = s.find(old, pos)) != std::string_view::npos; pos = hit + old.size()) {
    out += s.substr(pos, hit - pos);
    out += repl;
  }
  out += s.substr(pos);
  return out;
}

// Go's "slice bounds out of range" panics, as the library reports them.
std::unexpected<errors::Error> sliceBounds(const std::string& detail) {
  return failWith("runtime error: slice bounds out of range " + detail);
}

// Bounds count bytes. A negative start means the beginning and an end outside 0..n means the end
// of the text, but not both together. On "hello", (-1, 2) gives "he", (3, 99) gives "lo" and (-1,
// 99) is an error.
Result substr(int64_t start, int64_t end, const std::string& s) {
  int64_t n = static_cast<int64_t>(s.size());
  if (start < 0) {
    if (end < 0) return sliceBounds(fmt::format("[:{}]", end));
    if (end > n) return sliceBounds(fmt::format("[:{}] with length {}", end, n));
    return Value::String(s.substr(0, end));
  }
  if (end < 0 || end > n) {
    // A start equal to n gives an empty text; a greater one would make std::string::substr throw,
    // so it becomes an error first.
    if (start > n) return sliceBounds(fmt::format("[{}:{}]", start, n));
    return Value::String(s.substr(start));
  }
  if (start > end) return sliceBounds(fmt::format("[{}:{}]", start, end));
  return Value::String(s.substr(start, end - start));
}

// A negative count keeps bytes from the end: -3 on "hello" starts at 5 - 3 = 2 and gives "llo". A
// count that covers the text, of either sign, returns it whole.
std::string trunc(int64_t c, const std::string& s) {
  int64_t n = static_cast<int64_t>(s.size());
  if (c < 0 && n + c > 0) return s.substr(n + c);
  if (c >= 0 && n > c) return s.substr(0, c);
  return s;
}

// Shortens to `maxWidth` bytes with "..." markers, keeping text near `offset`.
std::string abbreviate(const std::string& s, int64_t offset, int64_t maxWidth) {
  int64_t n = static_cast<int64_t>(s.size());
  if (s.empty() || maxWidth < 4 || n <= maxWidth) return s;
  if (offset > n) offset = n;
  // Moves the offset back when too little text follows it to fill the width: with n = 15, width 10
  // and offset 12 it becomes 15 - 7 = 8.
  if (n - offset < maxWidth - 3) offset = n - (maxWidth - 3);
  // So near the start no leading text is dropped and only the end is marked: offset 0 and width 5
  // turn "hello world" into "he...".
  if (offset <= 4) return s.substr(0, maxWidth - 3) + "...";
  // Two markers and one byte of text need 7 bytes, so smaller widths leave the text uncut here.
  if (maxWidth < 7) return s;
  // Text is dropped on both sides. "abcdefghijklmno" with offset 5 and width 10 becomes "..." plus
  // "fghijklmno" cut to 7 bytes, "...fghi...". The inner call has offset 0 and a text longer than
  // its width, so it ends at the head cut above and goes no deeper.
  if (offset + maxWidth - 3 < n) return "..." + abbreviate(s.substr(offset), 0, maxWidth - 3);
  return "..." + s.substr(n - (maxWidth - 3));
}

// Latin-1 white space, judged byte by byte as the initials and nospace helpers do.
bool byteIsSpace(unsigned char b) { return isSpace(b); }

// Takes the first byte after each run of white-space bytes; gap starts true so that the text's own
// first byte counts. " ab cd" gives "ac". Each byte is appended as a code point, so one of 0x80 or
// more takes two bytes in the result.
std::string initials(const std::string& s) {
  std::string out;
  bool gap = true;
  for (unsigned char b : s) {
    if (byteIsSpace(b)) {
      gap = true;
    } else if (gap) {
      value::appendUtf8(out, b);
      gap = false;
    }
  }
  return out;
}

std::string nospace(const std::string& s) {
  // Text without any such byte is returned untouched, so its UTF-8 stays intact.
  if (std::none_of(s.begin(), s.end(),
                   [](char c) { return byteIsSpace(static_cast<unsigned char>(c)); }))
    return s;
  std::string out;
  for (unsigned char b : s)
    if (!byteIsSpace(b)) value::appendUtf8(out, b);
  return out;
}

// Go's strings.SplitN: at most `n` pieces (all of them when n < 0, none when
// n is 0), the last holding the rest; an empty separator splits into runes,
// each invalid byte a U+FFFD of its own.
std::vector<std::string> splitText(const std::string& s, const std::string& sep, int64_t n = -1) {
  std::vector<std::string> out;
  if (n == 0) return out;
  // Keeps the last place for the rest: with n = 2, "a,b,c" split at "," gives "a", then "b,c".
  // With n = 1 nothing is cut.
  auto room = [&] { return n < 0 || static_cast<int64_t>(out.size()) + 1 < n; };
  size_t pos = 0;
  if (sep.empty()) {
    while (pos < s.size() && room()) {
      size_t j = pos;
      bool invalid = false;
      value::decodeUtf8(s, j, &invalid);
      out.push_back(invalid ? std::string("\xEF\xBF\xBD") : s.substr(pos, j - pos));
      pos = j;
    }
    // The rest is copied as it stands. An empty text gives no pieces here, but one empty piece
    // when the separator is not empty.
    if (pos < s.size()) out.push_back(s.substr(pos));
    return out;
  }
  for (size_t hit; room() && (hit = s.find(sep, pos)) != std::string::npos; pos = hit + sep.size())
    out.push_back(s.substr(pos, hit - pos));
  out.push_back(s.substr(pos));
  return out;
}

// The keys "_0", "_1" and so on let a template reach a piece as a field, such as ._0.
Value indexedPieces(const std::vector<std::string>& parts) {
  value::Map out;
  for (size_t i = 0; i < parts.size(); ++i) out["_" + std::to_string(i)] = Value::String(parts[i]);
  return Value::FromMap(std::move(out), value::GoType::String);
}

std::string joinTexts(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Texts of the non-nil arguments, each passed through `wrap`.
std::string joinNonNil(Args a, std::string (*wrap)(const std::string&)) {
  // The usual single text is wrapped as it is, without a copy to join.
  if (a.size() == 1 && a[0].isString()) return wrap(a[0].asString());
  // Nil arguments are dropped before joining, so they leave no double space behind.
  std::vector<std::string> parts;
  for (const Value& v : a)
    if (!v.isNil()) parts.push_back(wrap(strval(v)));
  return joinTexts(parts, " ");
}

constexpr size_t kMaxRepeatBytes = size_t(64) << 20;

Result repeat(int64_t count, const std::string& s) {
  if (count < 0) return failWith("strings: negative Repeat count");
  // An empty text has to leave before the divisions by s.size() below.
  if (s.empty()) return Value::String("");
  // Both limits are divided by the size because multiplying by count could overflow. For a 3-byte
  // text the second check allows 67108864 / 3 = 22369621 copies, which also bounds the reserve.
  if (static_cast<uint64_t>(count) > static_cast<uint64_t>(INT64_MAX) / s.size())
    return failWith("strings: Repeat count causes overflow");
  if (static_cast<uint64_t>(count) > kMaxRepeatBytes / s.size())
    return failWith(fmt::format("repeat: result of {} x {} bytes is larger than the {} MiB limit",
                                count, s.size(), kMaxRepeatBytes >> 20));
  std::string out;
  out.reserve(s.size() * count);
  for (int64_t i = 0; i < count; ++i) out += s;
  return Value::String(std::move(out));
}

using Fn1 = std::string (*)(const std::string&);

void defText(gotmpl::FuncMap& m, const std::string& name, Fn1 f) {
  def(m, name, {P::String}, [f](Args a) -> Result { return Value::String(f(a[0].asString())); });
}

// Functions of two texts (`a`, `b`) in the argument order templates use.
template <class F>
void defText2(gotmpl::FuncMap& m, const std::string& name, F f) {
  // The text worked on comes second, because a template pipeline passes its value as the last
  // argument.
  def(m, name, {P::String, P::String},
      [f](Args a) -> Result { return f(a[0].asString(), a[1].asString()); });
}

}  // namespace

void registerStrings(gotmpl::FuncMap& m) {
  def(m, "hello", {}, [](Args) -> Result { return Value::String("Hello!"); });
  defText(m, "trim", [](const std::string& s) { return std::string(trimSpace(s)); });
  defText(m, "upper", [](const std::string& s) { return mapRunes(s, toUpper); });
  defText(m, "lower", [](const std::string& s) { return mapRunes(s, toLower); });
  defText(m, "title", titleWords);
  defText(m, "untitle", untitleWords);
  defText(m, "swapcase", swapCase);
  defText(m, "snakecase", snakeCase);
  defText(m, "kebabcase", kebabCase);
  defText(m, "camelcase", camelCase);
  defText(m, "nospace", nospace);
  defText(m, "initials", initials);
  def(m, "substr", {P::Int, P::Int, P::String},
      [](Args a) { return substr(a[0].asInt(), a[1].asInt(), a[2].asString()); });
  def(m, "trunc", {P::Int, P::String},
      [](Args a) -> Result { return Value::String(trunc(a[0].asInt(), a[1].asString())); });
  def(m, "abbrev", {P::Int, P::String},
      [](Args a) -> Result { return Value::String(abbreviate(a[1].asString(), 0, a[0].asInt())); });
  def(m, "abbrevboth", {P::Int, P::Int, P::String}, [](Args a) -> Result {
    int64_t left = a[0].asInt(), right = a[1].asInt();
    // Stricter than abbreviate: left 1 with width 5 leaves a long text whole here, although
    // abbreviate would cut it to two bytes and a marker.
    if (right < 4 || (left > 0 && right < 7)) return a[2];
    return Value::String(abbreviate(a[2].asString(), left, right));
  });
  def(m, "repeat", {P::Int, P::String},
      [](Args a) { return repeat(a[0].asInt(), a[1].asString()); });
  for (const char* name : {"trimall", "trimAll"})
    defText2(m, name, [](const std::string& cut, const std::string& s) -> Result {
      return Value::String(trimCutset(s, cut));
    });
  // Removes the suffix at most once: "-" taken from "a--" gives "a-".
  defText2(m, "trimSuffix", [](const std::string& suf, const std::string& s) -> Result {
    return Value::String(s.ends_with(suf) ? s.substr(0, s.size() - suf.size()) : s);
  });
  defText2(m, "trimPrefix", [](const std::string& pre, const std::string& s) -> Result {
    return Value::String(s.starts_with(pre) ? s.substr(pre.size()) : s);
  });
  defText2(m, "contains", [](const std::string& sub, const std::string& s) -> Result {
    return Value::Bool(s.find(sub) != std::string::npos);
  });
  defText2(m, "hasPrefix", [](const std::string& p, const std::string& s) -> Result {
    return Value::Bool(s.starts_with(p));
  });
  defText2(m, "hasSuffix", [](const std::string& p, const std::string& s) -> Result {
    return Value::Bool(s.ends_with(p));
  });
  def(m, "replace", {P::String, P::String, P::String}, [](Args a) -> Result {
    return Value::String(replaceAll(a[2].asString(), a[0].asString(), a[1].asString()));
  });
  // Only a count of exactly 1 picks the first text; 0 and negative counts give the second.
  def(m, "plural", {P::String, P::String, P::Int},
      [](Args a) -> Result { return a[2].asInt() == 1 ? a[0] : a[1]; });
  defVariadic(m, "quote", {}, P::Any, [](Args a) -> Result {
    return Value::String(joinNonNil(a, [](const std::string& s) { return value::quote(s); }));
  });
  defVariadic(m, "squote", {}, P::Any, [](Args a) -> Result {
    return Value::String(joinNonNil(a, [](const std::string& s) { return "'" + s + "'"; }));
  });
  defVariadic(m, "cat", {}, P::Any, [](Args a) -> Result {
    return Value::String(joinNonNil(a, [](const std::string& s) { return s; }));
  });
  defText2(m, "split", [](const std::string& sep, const std::string& s) -> Result {
    return indexedPieces(splitText(s, sep));
  });
  def(m, "splitn", {P::String, P::Int, P::String}, [](Args a) -> Result {
    return indexedPieces(splitText(a[2].asString(), a[0].asString(), a[1].asInt()));
  });
  defText2(m, "splitList", [](const std::string& sep, const std::string& s) -> Result {
    return stringList(splitText(s, sep));
  });
  // strslice drops nil items and turns a single value into a list of one, so joining a plain text
  // gives that text with no separator.
  def(m, "join", {P::String, P::Any},
      [](Args a) -> Result { return Value::String(joinTexts(strslice(a[1]), a[0].asString())); });
  def(m, "sortAlpha", {P::Any}, [](Args a) -> Result {
    if (!a[0].isList()) return stringList({strval(a[0])});
    // A nil []string is sorted where it stands and stays nil.
    if (a[0].isNilList() && a[0].goType() == value::GoType::String) return a[0];
    // Sorting works on a new vector, so the caller's list keeps its order; nil items are left out.
    // Texts compare by bytes, which puts "10" before "9" and "B" before "a".
    auto items = strslice(a[0]);
    std::sort(items.begin(), items.end());
    return stringList(items);
  });
}

}  // namespace funcs
