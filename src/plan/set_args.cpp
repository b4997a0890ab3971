/*
 * Reads the text of a --set argument into pieces, each a key path and a typed value, and applies
 * such pieces to a map of values. A Reader walks the argument once with a single cursor: pieces()
 * calls piece() until the text is used up, and piece() gets its keys and values through until(),
 * which undoes escapes. The free functions work on the result: setPiece writes a piece into a map,
 * overlaps tells whether two pieces touch the same place, and asValuesFileValue prepares a value
 * for a values file.
 */
#include "plan/set_args.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace state {

namespace {

bool equalFold(std::string_view a, std::string_view b) {
  // The lengths are compared first, because strncasecmp looks at no more than a.size() bytes and
  // would take "true" and "trueish" as equal.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Go's strconv.ParseInt(text, 10, 64): an optional sign, then decimal digits.
std::optional<int64_t> parseInt(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With the positive limit 9223372036854775807 and n =
    // 922337203685477580, a last digit 7 still passes and 8 is refused.
    if (n > (limit - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  // Negates while unsigned, since the smallest int64 has no positive counterpart to negate.
  return negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
}

// Helm's typing of a --set value.
value::Value typed(const std::string& text) {
  if (equalFold(text, "true")) return value::Value::Bool(true);
  if (equalFold(text, "false")) return value::Value::Bool(false);
  if (equalFold(text, "null")) return value::Value();
  // A plain 0 needs its own line, as the test for a leading zero below would leave it a string.
  if (text == "0") return value::Value::Int64(0);
  // A leading zero keeps the text (a PIN such as 0042 stays as written).
  if (!text.empty() && text[0] != '0')
    if (auto n = parseInt(text)) return value::Value::Int64(*n);
  return value::Value::String(text);
}

// Holds a view of the argument, which has to outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view arg) : s_(arg) {}

  errors::Result<std::vector<SetPiece>> pieces() {
    std::vector<SetPiece> out;
    // An empty argument gives no pieces, and a comma at the very end adds none, since piece()
    // consumes the comma after its value.
    while (at_ < s_.size()) {
      auto p = piece();
      if (!p) return errors::fail(p.error());
      out.push_back(std::move(*p));
    }
    return out;
  }

 private:
  // Text up to one of `stops` (not consumed), escapes undone; false when the
  // argument ends inside an escape.
  bool until(std::string_view stops, std::string& text) {
    while (at_ < s_.size() && stops.find(s_[at_]) == std::string_view::npos) {
      if (s_[at_] == '\\') {
        if (++at_ == s_.size()) return false;
      }
      text += s_[at_++];
    }
    return true;
  }

  errors::Result<SetPiece> piece() {
    SetPiece p;
    std::string key;
    for (;;) {
      // After a [ only = and , end the key: a[0].b=1 gives the path {a} with indexed set, and
      // "0].b" is dropped.
      if (!until(p.indexed ? "=," : ".[=,", key) || at_ == s_.size())
        return errors::fail(errors::Errorf("key \"{}\" has no value", key));
      const char c = s_[at_++];
      if (c == ',')
        return errors::fail(errors::Errorf("key \"{}\" has no value (cannot end with ,)", key));
      if (c == '=') break;
      p.path.push_back(std::move(key));
      key.clear();
      if (c == '[') p.indexed = true;  // the rest of the name is not read
    }
    if (!p.indexed) p.path.push_back(std::move(key));
    if (at_ < s_.size() && s_[at_] == '{') {
      ++at_;
      value::List items;
      // For {} the loop is skipped and the list stays empty; {a,} gives two items, the second an
      // empty string.
      for (bool more = at_ < s_.size() && s_[at_] != '}'; more;) {
        std::string item;
        if (!until(",}", item) || at_ == s_.size())
          return errors::fail(errors::Error("list must terminate with '}'"));
        items.push_back(typed(item));
        more = s_[at_++] == ',';
        // Steps back onto the }, so that empty and filled lists both leave it to the code after
        // the loop.
        if (!more) --at_;
      }
      if (at_ == s_.size()) return errors::fail(errors::Error("list must terminate with '}'"));
      ++at_;  // the '}'
      if (at_ < s_.size() && s_[at_++] != ',')
        return errors::fail(errors::Error("list must terminate with '}'"));
      p.value = value::Value::FromList(std::move(items));
      return p;
    }
    std::string text;
    // Only a comma ends a plain value, so a=b=c sets a to "b=c"; a\,b as a value keeps its comma.
    if (!until(",", text))
      return errors::fail(errors::Errorf("key \"{}\" has no value", p.path.back()));
    if (at_ < s_.size()) ++at_;  // the ','
    p.value = typed(text);
    return p;
  }

  std::string_view s_;
  size_t at_ = 0;
};

}  // namespace

errors::Result<std::vector<SetPiece>> readSetArgument(std::string_view arg) {
  return Reader(arg).pieces();
}

// The path must have at least one key.
void setPiece(value::Map& values, const SetPiece& piece) {
  value::Map* m = &values;
  for (size_t i = 0; i + 1 < piece.path.size(); ++i) {
    value::Value& next = (*m)[piece.path[i]];
    // Anything on the way that is not a map is replaced by an empty one, and its old value is
    // lost.
    if (!next.isAnyMapKind() || next.kind() != value::Kind::Map) next = value::Value::NewMap();
    m = &next.map();
  }
  (*m)[piece.path.back()] = piece.value;
}

// True when one path is the beginning of the other, in either order: a.b overlaps a.b.c but not
// a.c.
bool overlaps(const SetPiece& a, const SetPiece& b) {
  const size_t n = std::min(a.path.size(), b.path.size());
  return std::equal(a.path.begin(), a.path.begin() + static_cast<std::ptrdiff_t>(n),
                    b.path.begin());
}

value::Value asValuesFileValue(const value::Value& v) {
  // Helm reads numbers in a values file as floats, and templates would print 1000000 as 1e+06; as
  // text the digits stay. 999999 remains a number.
  if (v.kind() == value::Kind::Int && (v.asInt() >= 1000000 || v.asInt() <= -1000000))
    return value::Value::String(std::to_string(v.asInt()));
  if (v.isList()) {
    value::List items;
    for (const auto& e : v.list()) items.push_back(asValuesFileValue(e));
    return value::Value::FromList(std::move(items));
  }
  if (v.kind() == value::Kind::Map) {
    value::Map m;
    for (const auto& [k, e] : v.map()) m.emplace(k, asValuesFileValue(e));
    return value::Value::FromMap(std::move(m));
  }
  return v;
}

}  // namespace state
