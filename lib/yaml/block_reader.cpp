// The quick reader gives up at the first thing outside its narrow subset, and
// the full reader then reads the whole text: what it accepts it must build
// exactly as the full reader does (block_reader_test compares the two).
#include "yaml/block_reader.h"

#include <cstdint>
#include <vector>

namespace yaml {
namespace {

// Characters that may not start a plain scalar here: the full reader gives
// each a meaning of its own, or rejects it.
bool indicator(char c) {
  switch (c) {
    case '-':
    case '?':
    case ':':
    case ',':
    case '[':
    case ']':
    case '{':
    case '}':
    case '#':
    case '&':
    case '*':
    case '!':
    case '|':
    case '>':
    case '\'':
    case '"':
    case '%':
    case '@':
    case '`':
      return true;
    default:
      return false;
  }
}

// The full reader stops looking for a key's ':' 1024 characters on.
constexpr size_t kMaxKey = 1000;
constexpr int kMaxNesting = 512;

class BlockReader {
 public:
  explicit BlockReader(std::string_view in) : in_(in) {}

  std::optional<Node> read() {
    // One pass without branches over the whole text (the compiler makes it
    // wide): printable ASCII and line breaks only.
    unsigned other = 0;
    for (char c : in_) {
      unsigned char u = static_cast<unsigned char>(c);
      other |= unsigned(uint8_t(u - 0x20) > 0x5e) & unsigned(u != '\n');
    }
    if (other) return std::nullopt;
    for (size_t at = 0; at <= in_.size();) {
      size_t nl = in_.find('\n', at);
      if (nl == std::string_view::npos) nl = in_.size();
      std::string_view l = in_.substr(at, nl - at);
      if (l.starts_with("---") || l.starts_with("...")) return std::nullopt;
      // Blank and comment lines hold no content.
      size_t c = l.find_first_not_of(' ');
      lines_.push_back({l, c == std::string_view::npos || l[c] == '#' ? kNone : c});
      at = nl + 1;
    }
    li_ = size_t(-1);
    advance();
    if (end_) return std::nullopt;  // no node at all: no document, or an empty one
    Node root;
    if (!block(root, indent(), 0)) return std::nullopt;
    if (!end_) return std::nullopt;  // a line left of the document's first
    return root;
  }

 private:
  static constexpr size_t kNone = size_t(-1);
  struct Line {
    std::string_view text;
    size_t indent;  // kNone: no content
  };

  // Moves to the next line with content.
  void advance() {
    for (++li_; li_ < lines_.size(); ++li_)
      if (lines_[li_].indent != kNone) return;
    end_ = true;
  }
  size_t indent() const { return lines_[li_].indent; }
  std::string_view line() const { return lines_[li_].text; }

  // The lines below this one that start entries at column `col` before the
  // collection there ends: room for the children is made once, ahead.
  size_t entriesBelow(size_t col) const {
    size_t n = 0;
    for (size_t i = li_ + 1; i < lines_.size(); ++i) {
      size_t in = lines_[i].indent;
      if (in == kNone || in > col) continue;
      if (in < col) break;
      ++n;
    }
    return n;
  }

  void start(Node& n, NodeKind kind, size_t col) const {
    n.kind = kind;
    n.line = int(li_) + 1;
    n.column = int(col) + 1;
  }

  // The collection whose first entry starts at column `col` of this line.
  bool block(Node& out, size_t col, int depth) {
    if (depth > kMaxNesting) return false;
    std::string_view l = line();
    if (l[col] == '-') return l.size() > col + 1 && l[col + 1] == ' ' && sequence(out, col, depth);
    return mapping(out, col, depth);
  }

  // Where the key that starts at `col` ends: its ':' is followed by a space
  // or the line's end, and comes before any comment.
  std::optional<size_t> keyEnd(size_t col) const {
    std::string_view l = line();
    if (indicator(l[col])) return std::nullopt;
    for (size_t i = col; i < l.size(); ++i) {
      if (l[i] == '#' && l[i - 1] == ' ') return std::nullopt;
      if (l[i] == ':' && (i + 1 == l.size() || l[i + 1] == ' ')) {
        if (l[i - 1] == ' ' || i - col > kMaxKey) return std::nullopt;
        return i;
      }
    }
    return std::nullopt;
  }

  // After a quoted scalar: nothing, or blanks and a comment.
  static bool onlyComment(std::string_view l, size_t i) {
    if (i == l.size()) return true;
    if (l[i] != ' ') return false;
    size_t c = l.find_first_not_of(' ', i);
    return c == std::string_view::npos || l[c] == '#';
  }

  // The scalar that starts at column `col` and ends on this line.
  bool scalar(Node& out, size_t col) const {
    std::string_view l = line();
    start(out, NodeKind::Scalar, col);
    if (l[col] == '"') {
      size_t close = l.find('"', col + 1);
      if (close == std::string_view::npos) return false;
      std::string_view text = l.substr(col + 1, close - col - 1);
      if (text.find('\\') != std::string_view::npos) return false;
      out.style = ScalarStyle::DoubleQuoted;
      out.value.assign(text);
      return onlyComment(l, close + 1);
    }
    if (l[col] == '\'') {
      out.style = ScalarStyle::SingleQuoted;
      for (size_t i = col + 1;;) {
        size_t q = l.find('\'', i);
        if (q == std::string_view::npos) return false;
        out.value.append(l.substr(i, q - i));
        if (q + 1 < l.size() && l[q + 1] == '\'') {
          out.value += '\'';
          i = q + 2;
          continue;
        }
        return onlyComment(l, q + 1);
      }
    }
    // A flow collection that closes on its line ("{tier: web, idx: \"1\"}", "[a, b]").
    if (l[col] == '[' || l[col] == '{') {
      size_t i = col;
      return flow(out, l, i, 0) && onlyComment(l, i);
    }
    if (indicator(l[col])) return false;
    size_t end = l.size();
    for (size_t i = col; i < l.size(); ++i) {
      // A ':' before a blank would make the line a mapping entry.
      if (l[i] == ':' && (i + 1 == l.size() || l[i + 1] == ' ')) return false;
      if (l[i] == '#' && l[i - 1] == ' ') {
        end = i;
        break;
      }
    }
    while (end > col && l[end - 1] == ' ') --end;
    out.style = ScalarStyle::Plain;
    out.value.assign(l.substr(col, end - col));
    return true;
  }

  // Blanks from `i` on.
  static void blanks(std::string_view l, size_t& i) {
    while (i < l.size() && l[i] == ' ') ++i;
  }

  // A scalar inside a flow collection, from l[i] on: quoted without escapes,
  // or plain of characters that mean nothing there (no '#', quotes or, but
  // for the ':' that ends a key, no ':'; the full reader reads those in ways
  // of its own). `i` ends past it.
  bool flowScalar(Node& out, std::string_view l, size_t& i, bool key) const {
    start(out, NodeKind::Scalar, i);
    if (l[i] == '"' || l[i] == '\'') {
      char q = l[i];
      out.style = q == '"' ? ScalarStyle::DoubleQuoted : ScalarStyle::SingleQuoted;
      for (size_t from = i + 1;;) {
        size_t close = l.find(q, from);
        if (close == std::string_view::npos) return false;
        std::string_view part = l.substr(from, close - from);
        if (q == '"' && part.find('\\') != std::string_view::npos) return false;
        out.value.append(part);
        if (q == '\'' && close + 1 < l.size() && l[close + 1] == '\'') {
          out.value += '\'';
          from = close + 2;
          continue;
        }
        i = close + 1;
        return true;
      }
    }
    if (indicator(l[i])) return false;
    size_t from = i;
    for (; i < l.size(); ++i) {
      char c = l[i];
      if (c == ',' || c == ']' || c == '}') {
        if (key) return false;  // a key without a value
        break;
      }
      if (c == ':' && key) break;
      if (c == ':' || c == '#' || c == '[' || c == '{' || c == '"' || c == '\'') return false;
    }
    size_t end = i;
    while (end > from && l[end - 1] == ' ') --end;
    if (end == from || i == l.size() || (key && end != i)) return false;
    out.style = ScalarStyle::Plain;
    out.value.assign(l.substr(from, end - from));
    return true;
  }

  // The flow collection that opens at l[i] and closes on this line; its
  // entries are scalars and flow collections, a mapping's keys scalars
  // followed by ": ". `i` ends past the closing bracket.
  bool flow(Node& out, std::string_view l, size_t& i, int depth) const {
    if (depth > kMaxNesting) return false;
    const bool map = l[i] == '{';
    const char close = map ? '}' : ']';
    start(out, map ? NodeKind::Mapping : NodeKind::Sequence, i);
    out.flow = true;
    ++i;
    blanks(l, i);
    if (i < l.size() && l[i] == close) {
      ++i;
      return true;
    }
    for (;;) {
      if (i >= l.size()) return false;
      if (map) {
        if (l[i] == '[' || l[i] == '{' || !flowScalar(out.children.emplace_back(), l, i, true))
          return false;
        // The key's ':' right after it, and a blank after that.
        if (l.substr(i, 2) != ": ") return false;
        i += 2;
        blanks(l, i);
        if (i >= l.size()) return false;
      }
      Node& v = out.children.emplace_back();
      if (l[i] == '[' || l[i] == '{' ? !flow(v, l, i, depth + 1) : !flowScalar(v, l, i, false))
        return false;
      blanks(l, i);
      if (i >= l.size()) return false;
      if (l[i] == close) {
        ++i;
        return true;
      }
      if (l[i] != ',') return false;
      ++i;
      blanks(l, i);
      // A ',' right before the end, or two in a row, is left to the full reader.
      if (i >= l.size() || l[i] == close || l[i] == ',') return false;
    }
  }

  // Past a scalar that ended its line; the next line may not go on with it.
  bool afterScalar(size_t col) {
    advance();
    return end_ || indent() <= col;
  }

  bool sequence(Node& out, size_t col, int depth) {
    start(out, NodeKind::Sequence, col);
    out.children.reserve(1 + entriesBelow(col));
    for (;;) {
      std::string_view l = line();
      if (l.size() < col + 2 || l[col] != '-' || l[col + 1] != ' ') return false;
      size_t c = l.find_first_not_of(' ', col + 1);
      if (c == std::string_view::npos || l[c] == '#' || l[c] == '-') return false;
      Node& item = out.children.emplace_back();
      if (keyEnd(c)) {
        // "- key: value": a mapping whose keys line up under this first one.
        if (!mapping(item, c, depth + 1)) return false;
      } else if (!scalar(item, c) || !afterScalar(col)) {
        return false;
      }
      if (end_ || indent() < col) return true;
      if (indent() > col) return false;
    }
  }

  bool mapping(Node& out, size_t col, int depth) {
    start(out, NodeKind::Mapping, col);
    out.children.reserve(2 * (1 + entriesBelow(col)));
    for (;;) {
      auto colon = keyEnd(col);
      if (!colon) return false;
      std::string_view l = line();
      {
        Node& key = out.children.emplace_back();
        start(key, NodeKind::Scalar, col);
        key.value.assign(l.substr(col, *colon - col));
      }
      Node& value = out.children.emplace_back();
      size_t v = l.find_first_not_of(' ', *colon + 1);
      if (v != std::string_view::npos && l[v] != '#') {
        if (!scalar(value, v) || !afterScalar(col)) return false;
      } else {
        const size_t keyLine = li_;
        advance();
        if (end_ || indent() < col || (indent() == col && line()[col] != '-')) {
          // Nothing below: an empty plain scalar, placed where the ':' ends.
          value.line = int(keyLine) + 1;
          value.column = int(*colon) + 2;
        } else {
          // The value is the block below, indented further (a sequence at
          // the key's own column is left to the full reader).
          if (indent() == col) return false;
          if (!block(value, indent(), depth + 1)) return false;
          if (!end_ && indent() > col) return false;
        }
      }
      if (end_ || indent() < col) return true;
    }
  }

  std::string_view in_;
  std::vector<Line> lines_;
  size_t li_ = 0;
  bool end_ = false;
};

}  // namespace

std::optional<Node> readPlainBlock(std::string_view text) { return BlockReader(text).read(); }

}  // namespace yaml
