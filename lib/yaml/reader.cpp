// Builds node trees from libyaml's event stream.
#include <yaml.h>

#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "yaml/block_reader.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

// The library reports parser problems at the 0-based line of the problem
// mark, scanner problems one further; we keep those numbers as users know them.
errors::Error parserError(const yaml_parser_t& p) {
  int line = 0;
  if (p.problem_mark.line != 0) {
    line = int(p.problem_mark.line);
    if (p.error == YAML_SCANNER_ERROR) ++line;
  } else if (p.context_mark.line != 0) {
    line = int(p.context_mark.line);
  }
  std::string msg = "yaml: ";
  if (line != 0) msg += "line " + std::to_string(line) + ": ";
  msg += p.problem ? p.problem : "unknown problem parsing YAML content";
  return errors::Error(std::move(msg));
}

std::string text(const yaml_char_t* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

ScalarStyle scalarStyle(yaml_scalar_style_t s) {
  switch (s) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
      return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE:
      return ScalarStyle::Folded;
    default:
      return ScalarStyle::Plain;
  }
}

// Points every alias at the latest node anchored under its name before it;
// an alias inside the node it names would expand forever. Such an alias fails
// the read, or, when deferred, is linked all the same for the decoder to
// report only if it reaches it.
class AliasLinker {
 public:
  explicit AliasLinker(bool deferSelf) : deferSelf_(deferSelf) {}

  errors::Status link(Node& n) {
    if (n.kind == NodeKind::Alias) {
      auto it = anchors_.find(n.value);
      if (it == anchors_.end())
        return errors::fail("yaml: unknown anchor '" + n.value + "' referenced");
      for (const Node* open : open_)
        if (open == it->second) {
          if (deferSelf_) break;
          return errors::fail("yaml: anchor '" + n.value + "' value contains itself");
        }
      n.target = it->second;
      return {};
    }
    if (!n.anchor.empty()) anchors_[n.anchor.str()] = &n;
    open_.push_back(&n);
    for (Node& c : n.children)
      if (auto st = link(c); !st) return st;
    open_.pop_back();
    return {};
  }

 private:
  std::unordered_map<std::string, const Node*> anchors_;
  std::vector<const Node*> open_;
  bool deferSelf_;
};

// Bytes of the UTF-8 sequence that starts with `lead`.
size_t utf8Width(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
}

// libyaml takes "\\/" in double-quoted scalars (a YAML 1.2 escape); YAML 1.1
// readers reject it. Events carry character positions, so the byte offset of
// each scalar is found by walking the UTF-8 input forward from the last one.
class SlashEscapeCheck {
 public:
  explicit SlashEscapeCheck(std::string_view in)
      : in_(in), active_(in.find("\\/") != std::string_view::npos && !utf16(in)) {}

  errors::Status check(const yaml_event_t& ev) {
    if (!active_ || ev.data.scalar.style != YAML_DOUBLE_QUOTED_SCALAR_STYLE) return {};
    size_t b = byteAt(ev.start_mark.index), e = byteAt(ev.end_mark.index);
    size_t line = ev.start_mark.line;
    for (size_t i = b; i < e && i < in_.size(); ++i) {
      unsigned char c = in_[i];
      if (c == '\\') {
        if (i + 1 < in_.size() && in_[i + 1] == '/') {
          std::string msg = "yaml: ";
          if (line != 0) msg += "line " + std::to_string(line + 1) + ": ";
          return errors::fail(msg + "found unknown escape character");
        }
        // An escaped line break still counts as a line.
        if (!isBreak(i + 1)) ++i;
      } else if (isBreak(i)) {
        ++line;
      }
    }
    return {};
  }

 private:
  bool isBreak(size_t i) const {
    if (i >= in_.size()) return false;
    std::string_view rest = in_.substr(i);
    return in_[i] == '\n' || (in_[i] == '\r' && !rest.starts_with("\r\n")) ||
           rest.starts_with("\u0085") || rest.starts_with("\u2028") || rest.starts_with("\u2029");
  }

  static bool utf16(std::string_view s) {
    return s.starts_with("\xff\xfe") || s.starts_with("\xfe\xff");
  }
  size_t byteAt(size_t charIndex) {
    while (chars_ < charIndex && byte_ < in_.size()) {
      byte_ += utf8Width(in_[byte_]);
      ++chars_;
    }
    return byte_;
  }

  std::string_view in_;
  bool active_;
  size_t chars_ = 0, byte_ = 0;
};

// The reference reader takes "\\'" in a double-quoted scalar for a quote;
// libyaml stops at it. Each one libyaml stops at is rewritten to "\\x27" (the
// same character, and the same line) and the text scanned again.
std::string quoteEscapesAsHex(std::string in) {
  if (in.find("\\'") == std::string::npos) return in;
  for (int patched = 0; patched < 1000; ++patched) {
    yaml_parser_t p;
    yaml_parser_initialize(&p);
    yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(in.data()), in.size());
    size_t at = std::string::npos;
    for (bool end = false; !end;) {
      yaml_event_t ev;
      if (!yaml_parser_parse(&p, &ev)) {
        if (p.error == YAML_SCANNER_ERROR && p.problem &&
            std::string_view(p.problem) == "found unknown escape character")
          at = p.problem_mark.index;
        break;
      }
      end = ev.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&ev);
    }
    yaml_parser_delete(&p);
    if (at == std::string::npos) return in;
    // The mark counts characters; walk the UTF-8 text to its byte.
    size_t b = 0;
    for (size_t c = 0; c < at && b < in.size(); ++c) b += utf8Width(in[b]);
    if (in.compare(b, 2, "\\'") != 0) return in;
    in.replace(b, 2, "\\x27");
  }
  return in;
}

}  // namespace

struct Reader::Impl {
  // The document of a plain block text, read without libyaml; the parser
  // below is then never set up.
  std::optional<Node> quick;
  std::string input;
  yaml_parser_t parser;
  bool parserUp = false;
  bool done = false;
  std::optional<errors::Error> failure;
  SlashEscapeCheck slashes;
  // Kept from one document to the next (see next()): only their room is reused.
  std::vector<Node> pending;
  std::vector<size_t> marks;
  bool deferSelfAliases = false;

  Impl(std::string_view t, bool tryQuick)
      : quick(tryQuick ? readPlainBlock(t) : std::nullopt),
        input(quick ? std::string() : quoteEscapesAsHex(std::string(t))),
        slashes(input) {
    if (quick) return;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(input.data()),
                                 input.size());
    parserUp = true;
  }
  ~Impl() {
    if (parserUp) yaml_parser_delete(&parser);
  }

  errors::Result<std::optional<Node>> fail(errors::Error e) {
    failure = e;
    return std::unexpected(std::move(e));
  }

  static void start(Node& n, const yaml_event_t& ev, NodeKind kind, const yaml_char_t* anchor,
                    const yaml_char_t* tag, std::unordered_set<std::string>* seen = nullptr) {
    n.kind = kind;
    n.line = int(ev.start_mark.line) + 1;
    n.column = int(ev.start_mark.column) + 1;
    if (anchor) n.anchor = text(anchor);
    if (anchor && seen) seen->insert(n.anchor.str());
    if (tag) n.tag = text(tag);
  }

  errors::Result<std::optional<Node>> next();
};

errors::Result<std::optional<Node>> Reader::Impl::next() {
  if (failure) return std::unexpected(*failure);
  if (done) return std::optional<Node>();
  if (quick) {
    done = true;
    std::optional<Node> doc = std::move(quick);
    quick.reset();
    return doc;
  }
  // The nodes of the open collections wait in `pending`, each collection
  // followed by the children read so far (its own open child last); `marks`
  // holds where the children of each open collection start. A collection
  // that ends takes its children in one exactly sized list, so no list is
  // regrown while it is read.
  pending.clear();
  marks.clear();
  bool aliases = false;  // linking walks the whole tree: skip it when nothing refers back
  // Anchors met so far: an alias to none of them fails where it stands, before
  // any later syntax error, as the reference reader reports it.
  std::unordered_set<std::string> anchors;
  for (;;) {
    yaml_event_t ev;
    if (!yaml_parser_parse(&parser, &ev)) return fail(parserError(parser));
    struct Guard {
      yaml_event_t* e;
      ~Guard() { yaml_event_delete(e); }
    } guard{&ev};
    switch (ev.type) {
      case YAML_STREAM_END_EVENT:
        done = true;
        return std::optional<Node>();
      case YAML_DOCUMENT_END_EVENT: {
        std::optional<Node> root(std::in_place);
        if (!pending.empty()) *root = std::move(pending.front());
        pending.clear();
        if (aliases) {
          AliasLinker linker(deferSelfAliases);
          if (auto st = linker.link(*root); !st) return fail(st.error());
        }
        return root;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (marks.size() >= size_t(kMaxDepth))
          return fail(errors::Error("yaml: exceeded max depth of " + std::to_string(kMaxDepth)));
        bool seq = ev.type == YAML_SEQUENCE_START_EVENT;
        Node& n = pending.emplace_back();
        if (seq)
          start(n, ev, NodeKind::Sequence, ev.data.sequence_start.anchor,
                ev.data.sequence_start.tag, &anchors);
        else
          start(n, ev, NodeKind::Mapping, ev.data.mapping_start.anchor, ev.data.mapping_start.tag,
                &anchors);
        n.flow = seq ? ev.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE
                     : ev.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
        marks.push_back(pending.size());
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        size_t from = marks.back();
        marks.pop_back();
        Node& n = pending[from - 1];
        n.children.reserve(pending.size() - from);
        n.children.insert(n.children.end(), std::make_move_iterator(pending.begin() + from),
                          std::make_move_iterator(pending.end()));
        pending.erase(pending.begin() + from, pending.end());
        break;
      }
      case YAML_SCALAR_EVENT: {
        if (auto st = slashes.check(ev); !st) return fail(st.error());
        Node& n = pending.emplace_back();
        start(n, ev, NodeKind::Scalar, ev.data.scalar.anchor, ev.data.scalar.tag, &anchors);
        n.value.assign(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
        n.style = scalarStyle(ev.data.scalar.style);
        break;
      }
      case YAML_ALIAS_EVENT: {
        Node& n = pending.emplace_back();
        start(n, ev, NodeKind::Alias, nullptr, nullptr);
        n.value = text(ev.data.alias.anchor);
        if (!anchors.contains(n.value))
          return fail(errors::Error("yaml: unknown anchor '" + n.value + "' referenced"));
        aliases = true;
        break;
      }
      case YAML_DOCUMENT_START_EVENT: {
        // Only YAML 1.1 is read; the library would also take 1.2.
        const yaml_version_directive_t* v = ev.data.document_start.version_directive;
        if (v && (v->major != 1 || v->minor != 1)) {
          std::string msg = "yaml: ";
          if (ev.start_mark.line != 0) msg += "line " + std::to_string(ev.start_mark.line) + ": ";
          return fail(errors::Error(msg + "found incompatible YAML document"));
        }
        break;
      }
      default:
        break;  // stream start
    }
  }
}

Reader::Reader(std::string_view t, bool quick) : impl_(std::make_unique<Impl>(t, quick)) {}
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

errors::Result<std::optional<Node>> Reader::next() { return impl_->next(); }

void Reader::deferSelfAliases() { impl_->deferSelfAliases = true; }

errors::Result<std::vector<Node>> parseDocuments(std::string_view t) {
  Reader r(t);
  std::vector<Node> docs;
  for (;;) {
    auto d = r.next();
    if (!d) return std::unexpected(d.error());
    if (!*d) return docs;
    docs.push_back(std::move(**d));
  }
}

}  // namespace yaml
