// Decoding JSON into template values, with the messages chart authors see
// from fromJson: the whole text is checked first, byte by byte, and the first
// offending byte is reported with what was expected there.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "funcs/json.h"
#include "funcs/unicode_text.h"
#include "value/format.h"

namespace funcs {

namespace {

constexpr size_t kMaxDepth = 10000;

// A byte as messages show it: 'x', '\t', '\'' (a byte of a multi-byte rune reads as a Latin-1
// rune).
std::string quoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string q = value::quote(utf8(std::u32string(1, c)));
  return "'" + q.substr(1, q.size() - 2) + "'";
}

class Checker {
 public:
  explicit Checker(std::string_view s) : s_(s) {}

  // Nullopt when the text is one valid JSON value.
  std::optional<std::string> check() {
    try {
      skipSpace();
      value();
      skipSpace();
      if (i_ < s_.size()) fail("after top-level value");
    } catch (const std::string& e) {
      return e;
    }
    return std::nullopt;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
  size_t depth_ = 0;

  // At the end of the text the check goes on as if a space followed: a literal
  // or number cut short is reported at that space, anything else as the end.
  [[noreturn]] void fail(const char* context) {
    if (i_ >= s_.size()) throw std::string("unexpected end of JSON input");
    throw "invalid character " + quoteChar(static_cast<unsigned char>(s_[i_])) + " " + context;
  }
  [[noreturn]] void failAtEnd(const char* context) {
    if (i_ >= s_.size()) throw "invalid character ' ' " + std::string(context);
    fail(context);
  }

  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  void push() {
    if (++depth_ > kMaxDepth) fail("exceeded max depth");
  }

  void value() {
    if (i_ >= s_.size()) fail("looking for beginning of value");
    switch (s_[i_]) {
      case '{':
        return object();
      case '[':
        return array();
      case '"':
        return string();
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        if (s_[i_] == '-' || digit()) return number();
        fail("looking for beginning of value");
    }
  }

  // The items of an object or array up to `close`; `item` reads one.
  template <class Item>
  void container(char close, const char* afterItem, Item item) {
    push();
    ++i_;
    skipSpace();
    if (!at(close)) {
      for (;;) {
        skipSpace();
        item();
        skipSpace();
        if (at(',')) {
          ++i_;
          continue;
        }
        if (at(close)) break;
        fail(afterItem);
      }
    }
    ++i_;
    --depth_;
  }

  void object() {
    container('}', "after object key:value pair", [&] {
      if (!at('"')) fail("looking for beginning of object key string");
      string();
      skipSpace();
      if (!at(':')) fail("after object key");
      ++i_;
      skipSpace();
      value();
    });
  }

  void array() {
    container(']', "after array element", [&] { value(); });
  }

  void string() {
    ++i_;
    while (i_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return;
      }
      if (c < 0x20) fail("in string literal");
      ++i_;
      if (c != '\\') continue;
      if (i_ >= s_.size()) failAtEnd("in string escape code");
      char e = s_[i_];
      if (e == 'u') {
        ++i_;
        for (int k = 0; k < 4; ++k, ++i_)
          if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_])))
            failAtEnd("in \\u hexadecimal character escape");
        continue;
      }
      if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos)
        fail("in string escape code");
      ++i_;
    }
    fail("in string literal");  // the end of the text
  }

  void literal(std::string_view word) {
    ++i_;
    for (size_t k = 1; k < word.size(); ++k, ++i_) {
      if (!at(word[k])) {
        std::string context =
            "in literal " + std::string(word) + " (expecting " + quoteChar(word[k]) + ")";
        failAtEnd(context.c_str());
      }
    }
  }

  void number() {
    if (at('-')) {
      ++i_;
      if (!digit()) failAtEnd("in numeric literal");
    }
    if (at('0'))
      ++i_;
    else
      while (digit()) ++i_;
    if (at('.')) {
      ++i_;
      if (!digit()) failAtEnd("after decimal point in numeric literal");
      while (digit()) ++i_;
    }
    if (at('e') || at('E')) {
      ++i_;
      if (at('+') || at('-')) ++i_;
      if (!digit()) failAtEnd("in exponent of numeric literal");
      while (digit()) ++i_;
    }
  }
};

// Builds the value of a text already checked; a number beyond the float
// range becomes nil and is remembered as the error.
class Builder {
 public:
  explicit Builder(std::string_view s) : s_(s) {}
  std::optional<std::string> rangeError;

  value::Value value() {
    skipSpace();
    char c = s_[i_];
    if (c == '{') {
      ++i_;
      value::Map m;
      skipSpace();
      while (s_[i_] != '}') {
        skipSpace();
        std::string key = string();
        skipSpace();
        ++i_;  // ':'
        m[key] = value();
        skipSpace();
        if (s_[i_] == ',') ++i_;
      }
      ++i_;
      return value::Value::FromMap(std::move(m));
    }
    if (c == '[') {
      ++i_;
      value::List l;
      skipSpace();
      while (s_[i_] != ']') {
        l.push_back(value());
        skipSpace();
        if (s_[i_] == ',') ++i_;
        skipSpace();
      }
      ++i_;
      return value::Value::FromList(std::move(l));
    }
    if (c == '"') return value::Value::String(string());
    if (c == 't') return i_ += 4, value::Value::Bool(true);
    if (c == 'f') return i_ += 5, value::Value::Bool(false);
    if (c == 'n') return i_ += 4, value::Value();
    size_t start = i_;
    while (i_ < s_.size() &&
           std::string_view("+-.eE0123456789").find(s_[i_]) != std::string_view::npos)
      ++i_;
    std::string text(s_.substr(start, i_ - start));
    double f = std::strtod(text.c_str(), nullptr);
    if (std::isinf(f)) {
      if (!rangeError)
        rangeError = "json: cannot unmarshal number " + text + " into Go value of type float64";
      return value::Value();
    }
    return value::Value::Float(f);
  }

 private:
  std::string_view s_;
  size_t i_ = 0;

  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  unsigned hex4() {
    unsigned v = std::stoul(std::string(s_.substr(i_, 4)), nullptr, 16);
    i_ += 4;
    return v;
  }

  // The text of a string literal; invalid UTF-8 and lone surrogates become U+FFFD.
  std::string string() {
    ++i_;
    std::u32string out;
    while (s_[i_] != '"') {
      if (s_[i_] != '\\') {
        bool invalid = false;
        size_t j = i_;
        char32_t r = value::decodeUtf8(s_, j, &invalid);
        out.push_back(invalid ? U'\uFFFD' : r);
        i_ = invalid ? i_ + 1 : j;
        continue;
      }
      char e = s_[++i_];
      ++i_;
      switch (e) {
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          char32_t r = hex4();
          if (r >= 0xD800 && r < 0xE000) {
            // A high surrogate joins a low one escaped right after it.
            if (r < 0xDC00 && s_.substr(i_, 2) == "\\u") {
              size_t save = i_;
              i_ += 2;
              char32_t lo = hex4();
              if (lo >= 0xDC00 && lo < 0xE000) {
                out.push_back(0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00));
                break;
              }
              i_ = save;
            }
            r = U'\uFFFD';
          }
          out.push_back(r);
          break;
        }
        default:
          out.push_back(static_cast<unsigned char>(e));
          break;
      }
    }
    ++i_;
    return utf8(out);
  }
};

}  // namespace

JsonDecoded fromJson(std::string_view text) {
  if (auto err = Checker(text).check()) return {value::Value(), *err};
  Builder b(text);
  value::Value v = b.value();
  return {v, b.rangeError};
}

}  // namespace funcs
