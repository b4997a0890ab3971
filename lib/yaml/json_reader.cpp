#include "yaml/json_reader.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "value/format.h"

namespace yaml {
namespace {

// Deeper texts go to the full reader, which bounds nesting with its own error.
constexpr int kMaxNesting = 512;
// YAML looks for an implicit key's colon at most this far from the key's start.
constexpr size_t kMaxKeySpan = 1000;

// Bytes a JSON string holds as they are: printable ASCII but the quote and the backslash.
constexpr auto kVerbatim = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

class JsonReader {
 public:
  explicit JsonReader(std::string_view t) : t_(t) {}

  std::optional<Node> document() {
    Node root;
    skipSpace();
    if (!value(root, 0)) return std::nullopt;
    skipSpace();
    if (at_ != t_.size()) return std::nullopt;
    return root;
  }

 private:
  bool more() const { return at_ < t_.size(); }
  char peek() const { return t_[at_]; }

  // Spaces and line feeds; tabs, carriage returns and comments go to the full reader.
  void skipSpace() {
    for (; more(); ++at_) {
      if (peek() == ' ') continue;
      if (peek() != '\n') return;
      ++line_;
      lineStart_ = at_ + 1;
    }
  }

  // A container's children are gathered in a buffer kept for its depth and
  // then moved once into a vector of their exact size: grown in place, each
  // node was moved several times and vectors kept up to half their room
  // unused. A failed read ends the reader, so no buffer is left half full for
  // a later container.
  std::vector<Node>& gathered(int depth) { return scratch_[size_t(depth)]; }
  static void settle(Node& n, std::vector<Node>& kids) {
    n.children.assign(std::make_move_iterator(kids.begin()), std::make_move_iterator(kids.end()));
    kids.clear();
  }

  void place(Node& n) const {
    n.line = line_;
    n.column = int(at_ - lineStart_) + 1;
  }

  bool value(Node& n, int depth) {
    if (!more()) return false;
    place(n);
    switch (peek()) {
      case '{':
        return depth < kMaxNesting && object(n, depth + 1);
      case '[':
        return depth < kMaxNesting && array(n, depth + 1);
      case '"':
        return string(n);
      default:
        return word(n);
    }
  }

  bool object(Node& n, int depth) {
    n.kind = NodeKind::Mapping;
    n.flow = true;
    ++at_;
    skipSpace();
    if (more() && peek() == '}') return ++at_, true;
    std::vector<Node>& kids = gathered(depth);
    for (;;) {
      size_t keyStart = at_;
      int keyLine = line_;
      Node& key = kids.emplace_back();
      if (!more() || peek() != '"') return false;
      place(key);
      if (!string(key)) return false;
      skipSpace();
      if (!more() || peek() != ':' || line_ != keyLine || at_ - keyStart > kMaxKeySpan)
        return false;
      ++at_;
      skipSpace();
      if (!value(kids.emplace_back(), depth)) return false;
      skipSpace();
      if (!more()) return false;
      if (peek() == '}') return ++at_, settle(n, kids), true;
      if (peek() != ',') return false;
      ++at_;
      skipSpace();
    }
  }

  bool array(Node& n, int depth) {
    n.kind = NodeKind::Sequence;
    n.flow = true;
    ++at_;
    skipSpace();
    if (more() && peek() == ']') return ++at_, true;
    std::vector<Node>& kids = gathered(depth);
    for (;;) {
      if (!value(kids.emplace_back(), depth)) return false;
      skipSpace();
      if (!more()) return false;
      if (peek() == ']') return ++at_, settle(n, kids), true;
      if (peek() != ',') return false;
      ++at_;
      skipSpace();
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A double-quoted scalar. Escapes whose YAML reading might differ from
  // JSON's (or that the full reader refuses) leave the text to it.
  bool string(Node& n) {
    n.style = ScalarStyle::DoubleQuoted;
    ++at_;
    for (;;) {
      size_t run = at_;
      const char* p = t_.data() + at_;
      const char* end = t_.data() + t_.size();
      while (p != end && kVerbatim[static_cast<unsigned char>(*p)]) ++p;
      at_ = size_t(p - t_.data());
      n.value.append(t_.data() + run, at_ - run);
      if (!more()) return false;
      char c = peek();
      if (c == '"') return ++at_, true;
      if (c != '\\' || at_ + 1 >= t_.size()) return false;
      char e = t_[at_ + 1];
      at_ += 2;
      switch (e) {
        case '"':
        case '\\':
          n.value += e;
          break;
        case 'b':
          n.value += '\b';
          break;
        case 'f':
          n.value += '\f';
          break;
        case 'n':
          n.value += '\n';
          break;
        case 'r':
          n.value += '\r';
          break;
        case 't':
          n.value += '\t';
          break;
        case 'u': {
          if (at_ + 4 > t_.size()) return false;
          uint32_t cp = 0;
          for (int i = 0; i < 4; ++i) {
            int h = hex(t_[at_ + i]);
            if (h < 0) return false;
            cp = cp * 16 + uint32_t(h);
          }
          at_ += 4;
          bool printable = (cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp < 0xD800) ||
                           (cp >= 0xE000 && cp <= 0xFFFD);
          if (!printable) return false;
          value::appendUtf8(n.value, char32_t(cp));
          break;
        }
        default:
          return false;
      }
    }
  }

  // A number, true, false or null: a plain scalar, typed later from its text.
  bool word(Node& n) {
    size_t from = at_;
    if (t_.substr(at_).starts_with("true"))
      at_ += 4;
    else if (t_.substr(at_).starts_with("false"))
      at_ += 5;
    else if (t_.substr(at_).starts_with("null"))
      at_ += 4;
    else if (!number())
      return false;
    // A word runs on to the next delimiter ("nullx" is no JSON).
    if (more() && peek() != ',' && peek() != ']' && peek() != '}' && peek() != ' ' &&
        peek() != '\n')
      return false;
    n.value.assign(t_.data() + from, at_ - from);
    return true;
  }

  bool digits() {
    size_t from = at_;
    while (more() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > from;
  }

  bool number() {
    if (more() && peek() == '-') ++at_;
    if (!more()) return false;
    if (peek() == '0')
      ++at_;
    else if (!digits())
      return false;
    if (more() && peek() == '.') {
      ++at_;
      if (!digits()) return false;
    }
    if (more() && (peek() == 'e' || peek() == 'E')) {
      ++at_;
      if (more() && (peek() == '+' || peek() == '-')) ++at_;
      if (!digits()) return false;
    }
    return true;
  }

  std::string_view t_;
  // One buffer per depth a container can be at (1 to kMaxNesting).
  std::vector<std::vector<Node>> scratch_ = std::vector<std::vector<Node>>(kMaxNesting + 1);
  size_t at_ = 0;
  int line_ = 1;
  size_t lineStart_ = 0;
};

}  // namespace

std::optional<Node> readJson(std::string_view text) { return JsonReader(text).document(); }

}  // namespace yaml
