// Values to YAML text through libyaml's emitter: block style, 2-space indent,
// keys sorted, texts quoted only where they would read back as another kind.
#include <fmt/format.h>
#include <yaml.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "value/format.h"
#include "value/limits.h"
#include "yaml/base64.h"
#include "yaml/key_sort.h"
#include "yaml/resolve.h"
#include "yaml/writer_direct.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

using value::Kind;
using value::Value;

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    bool bad = false;
    value::decodeUtf8(s, i, &bad);
    if (bad) return false;
  }
  return true;
}

// A text that begins with a byte order mark: the reference writer escapes
// every character after the mark and never folds the line.
std::string bomQuoted(std::string_view s) {
  std::string out = "\"\\uFEFF";
  for (size_t i = 3; i < s.size();) {
    char32_t c = value::decodeUtf8(s, i);
    switch (c) {
      case 0:
        out += "\\0";
        continue;
      case 7:
        out += "\\a";
        continue;
      case 8:
        out += "\\b";
        continue;
      case 9:
        out += "\\t";
        continue;
      case 0xA:
        out += "\\n";
        continue;
      case 0xB:
        out += "\\v";
        continue;
      case 0xC:
        out += "\\f";
        continue;
      case 0xD:
        out += "\\r";
        continue;
      case 0x1B:
        out += "\\e";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case 0x85:
        out += "\\N";
        continue;
      case 0xA0:
        out += "\\_";
        continue;
      case 0x2028:
        out += "\\L";
        continue;
      case 0x2029:
        out += "\\P";
        continue;
      default:
        break;
    }
    if (c <= 0xFF)
      out += fmt::format("\\x{:02X}", uint32_t(c));
    else if (c <= 0xFFFF)
      out += fmt::format("\\u{:04X}", uint32_t(c));
    else
      out += fmt::format("\\U{:08X}", uint32_t(c));
  }
  return out + "\"";
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// "2006-01-02T15:04:05.999999999Z07:00"
std::string rfc3339(const value::Time& t) {
  std::string s = value::timeString(t);  // "2006-01-02 15:04:05.999 -0700 MST"
  size_t sp1 = s.find(' '), sp2 = s.find(' ', sp1 + 1);
  std::string out = s.substr(0, sp1) + "T" + s.substr(sp1 + 1, sp2 - sp1 - 1);
  if (t.offset == 0) return out + "Z";
  std::string off = s.substr(sp2 + 1, 5);
  return out + off.substr(0, 3) + ":" + off.substr(3, 2);
}

class Emitter {
 public:
  Emitter() {
    yaml_emitter_initialize(&em_);
    yaml_emitter_set_output(&em_, &Emitter::write, this);
    yaml_emitter_set_unicode(&em_, 1);
  }
  ~Emitter() { yaml_emitter_delete(&em_); }

  errors::Result<std::string> document(const Value& v) {
    yaml_event_t ev;
    yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING);
    if (auto st = emit(ev); !st) return std::unexpected(st.error());
    yaml_document_start_event_initialize(&ev, nullptr, nullptr, nullptr, 1);
    if (auto st = emit(ev); !st) return std::unexpected(st.error());
    if (auto st = node(v); !st) return std::unexpected(st.error());
    yaml_document_end_event_initialize(&ev, 1);
    if (auto st = emit(ev); !st) return std::unexpected(st.error());
    yaml_stream_end_event_initialize(&ev);
    if (auto st = emit(ev); !st) return std::unexpected(st.error());
    // libyaml closes a document that ends in a kept block scalar with "...";
    // the reference writer does not, and the marker adds nothing for one document.
    // libyaml counts U+2028 and U+2029 as line breaks too.
    if (out_.ends_with("\n...\n") || out_.ends_with("\u2028...\n") || out_.ends_with("\u2029...\n"))
      out_.resize(out_.size() - 4);
    fillVerbatim();
    if (quotedEndsInBreak_ && !literalHasBreak_) dropIndentBeforeClosingQuote();
    return std::move(out_);
  }

 private:
  // Scalars that libyaml cannot write as the reference does are emitted as
  // unique plain placeholders and put in place once the document is done.
  // A placeholder is as long as the text it stands for, so that a long key
  // still takes the "? " form.
  errors::Status verbatim(std::string_view original, std::string text) {
    if (token_.empty()) token_ = fmt::format("qd-verbatim-{:x}-", std::random_device{}());
    std::string tok = token_ + std::to_string(verbatim_.size()) + "~";
    if (tok.size() < original.size()) tok.append(original.size() - tok.size(), '~');
    verbatim_.emplace_back(tok, std::move(text));
    return scalar(tok, YAML_PLAIN_SCALAR_STYLE);
  }
  void fillVerbatim() {
    size_t from = 0;
    for (auto& [tok, text] : verbatim_) {
      size_t at = out_.find(tok, from);
      if (at == std::string::npos) continue;
      out_.replace(at, tok.size(), text);
      from = at + text.size();
    }
  }

  static bool endsInUnicodeBreak(std::string_view s) {
    return s.ends_with("\u2028") || s.ends_with("\u2029");
  }
  static bool hasUnicodeBreak(std::string_view s) {
    return s.find("\u2028") != std::string_view::npos || s.find("\u2029") != std::string_view::npos;
  }

  // libyaml indents the closing quote of a single-quoted text that ends in
  // U+2028 or U+2029; the reference writer puts the quote right after the
  // break. Only such a closing quote stands after a raw U+2028/U+2029 and
  // spaces at the end of a line: double quotes escape those breaks, plain
  // texts cannot hold them, and literal blocks holding them skip this step.
  void dropIndentBeforeClosingQuote() {
    std::string out;
    out.reserve(out_.size());
    for (size_t i = 0; i < out_.size(); ++i) {
      if (out_[i] == '\'' && (i + 1 == out_.size() || out_[i + 1] == '\n')) {
        size_t sp = out.size();
        while (sp > 0 && out[sp - 1] == ' ') --sp;
        if (sp < out.size() && endsInUnicodeBreak(std::string_view(out).substr(0, sp)))
          out.resize(sp);
      }
      out += out_[i];
    }
    out_ = std::move(out);
  }

  static int write(void* data, unsigned char* buf, size_t size) {
    auto* self = static_cast<Emitter*>(data);
    if (self->out_.size() + size > value::kMaxTextSize) {
      self->tooLarge_ = true;
      return 0;
    }
    self->out_.append(reinterpret_cast<const char*>(buf), size);
    return 1;
  }

  errors::Status emit(yaml_event_t& ev) {
    if (tooLarge_) return errors::fail("yaml: " + value::textTooLarge(out_.size()));
    if (!yaml_emitter_emit(&em_, &ev)) {
      if (tooLarge_) return errors::fail("yaml: " + value::textTooLarge(out_.size()));
      return errors::fail(std::string("yaml: ") + (em_.problem ? em_.problem : "emitter failed"));
    }
    return {};
  }

  [[gnu::noinline]] errors::Status scalar(std::string_view text, yaml_scalar_style_t style,
                                          const char* tag = nullptr) {
    yaml_event_t ev;
    int implicit = tag == nullptr;
    yaml_scalar_event_initialize(&ev, nullptr, reinterpret_cast<const yaml_char_t*>(tag),
                                 reinterpret_cast<const yaml_char_t*>(text.data()),
                                 int(text.size()), implicit, implicit, style);
    return emit(ev);
  }

  [[gnu::noinline]] errors::Status text(const std::string& s) {
    if (!validUtf8(s)) return binary(encodeBase64(s));
    if (s.starts_with("\xEF\xBB\xBF")) return verbatim(s, bomQuoted(s));
    if (s.find('\n') != std::string::npos) {
      literalHasBreak_ = literalHasBreak_ || hasUnicodeBreak(s);
      return scalar(s, YAML_LITERAL_SCALAR_STYLE);
    }
    quotedEndsInBreak_ = quotedEndsInBreak_ || endsInUnicodeBreak(s);
    Resolved r = resolvePlain(s).kind;
    bool plain = r == Resolved::Str && !isBase60Float(s);
    return scalar(s, plain ? YAML_PLAIN_SCALAR_STYLE : YAML_DOUBLE_QUOTED_SCALAR_STYLE);
  }

  // Bytes that are not UTF-8 as base64; longer ones as a literal block of 70-column lines.
  [[gnu::noinline]] errors::Status binary(const std::string& b64) {
    const char* tag = "tag:yaml.org,2002:binary";
    if (b64.size() <= 70) return scalar(b64, YAML_PLAIN_SCALAR_STYLE, tag);
    std::string lines;
    for (size_t i = 0; i < b64.size(); i += 70) lines += b64.substr(i, 70) + "\n";
    return scalar(lines, YAML_LITERAL_SCALAR_STYLE, tag);
  }

  [[gnu::noinline]] errors::Status number(const Value& v) {
    if (v.kind() == Kind::Int) return scalar(std::to_string(v.asInt()), YAML_PLAIN_SCALAR_STYLE);
    if (v.kind() == Kind::Uint) return scalar(std::to_string(v.asUint()), YAML_PLAIN_SCALAR_STYLE);
    double f = v.asFloat();
    std::string s;
    if (std::isnan(f))
      s = ".nan";
    else if (std::isinf(f))
      s = f > 0 ? ".inf" : "-.inf";
    else
      s = value::formatFloat(f, 'g', -1, v.goType() == value::GoType::Float32 ? 32 : 64);
    return scalar(s, YAML_PLAIN_SCALAR_STYLE);
  }

  [[gnu::noinline]] errors::Status startMapping() {
    yaml_event_t ev;
    yaml_mapping_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
    return emit(ev);
  }
  [[gnu::noinline]] errors::Status endMapping() {
    yaml_event_t ev;
    yaml_mapping_end_event_initialize(&ev);
    return emit(ev);
  }

  [[gnu::noinline]] errors::Status startSequence() {
    yaml_event_t ev;
    yaml_sequence_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
    return emit(ev);
  }
  [[gnu::noinline]] errors::Status endSequence() {
    yaml_event_t ev;
    yaml_sequence_end_event_initialize(&ev);
    return emit(ev);
  }

  // Recursion runs through list() and node(): both keep their frames small so
  // that deeply nested values stay well inside the stack.
  errors::Status list(const value::List& items) {
    if (auto st = startSequence(); !st) return st;
    for (const Value& item : items)
      if (auto st = node(item); !st) return st;
    return endSequence();
  }

  // A mapping's entries in the writer's key order; `key` emits one key.
  template <class Entries, class Less, class EmitKey>
  errors::Status sortedMapping(const Entries& all, Less less, EmitKey key) {
    std::vector<const typename Entries::value_type*> entries;
    entries.reserve(all.size());
    for (auto& e : all) entries.push_back(&e);
    std::stable_sort(entries.begin(), entries.end(),
                     [&](auto* a, auto* b) { return less(a->first, b->first); });
    if (auto st = startMapping(); !st) return st;
    for (auto* e : entries) {
      if (auto st = key(e->first); !st) return st;
      if (auto st = node(e->second); !st) return st;
    }
    return endMapping();
  }

  [[gnu::noinline]] errors::Status map(const value::Map& m) {
    return sortedMapping(m, textKeyLess, [this](const std::string& k) { return text(k); });
  }

  [[gnu::noinline]] errors::Status anyMap(const value::AnyMap& m) {
    const auto& entries = m.entries();
    if (std::any_of(entries.begin(), entries.end(), [](auto& e) { return isNaN(e.first); })) {
      // A NaN key never finds its own entry, so the reference writes null for it.
      auto copy = entries;
      for (auto& e : copy)
        if (isNaN(e.first)) e.second = Value();
      return sortedMapping(copy, keyLess, [this](const Value& k) { return node(k); });
    }
    return sortedMapping(entries, keyLess, [this](const Value& k) { return node(k); });
  }

  static bool isNaN(const Value& k) { return k.kind() == Kind::Float && std::isnan(k.asFloat()); }

  // Records without key tables: every field, in declaration order, named in lower case.
  [[gnu::noinline]] errors::Status record(const value::Record& r) {
    // A version marshals as its text, as it does in JSON.
    if (r.typeName == "semver.Version") return text(r.stringer);
    if (auto st = startMapping(); !st) return st;
    for (auto& [name, v] : r.fields) {
      if (auto st = text(lowerAscii(name)); !st) return st;
      if (auto st = node(v); !st) return st;
    }
    return endMapping();
  }

  errors::Status node(const Value& v) {
    if (++depth_ > kMaxDepth) {
      if (path_.cyclic()) return errors::fail("yaml: cannot write a value that contains itself");
      return errors::fail("yaml: exceeded max depth of 10000");
    }
    bool container = v.kind() == Kind::List || v.isAnyMapKind() || v.kind() == Kind::Record;
    if (container) path_.enter(v);  // always room: depth_ counts every level
    errors::Status st;
    switch (v.kind()) {
      case Kind::Null:
        st = scalar("null", YAML_PLAIN_SCALAR_STYLE);
        break;
      case Kind::Bool:
        st = scalar(v.asBool() ? "true" : "false", YAML_PLAIN_SCALAR_STYLE);
        break;
      case Kind::Int:
      case Kind::Uint:
      case Kind::Float:
        st = number(v);
        break;
      case Kind::String:
        st = text(v.asString());
        break;
      case Kind::List:
        st = list(v.list());
        break;
      case Kind::Map:
        st = map(v.map());
        break;
      case Kind::AnyMap:
        st = anyMap(v.anyMap());
        break;
      case Kind::Record:
        st = record(v.record());
        break;
      case Kind::Time:
        st = scalar(rfc3339(v.time()), YAML_PLAIN_SCALAR_STYLE);
        break;
      case Kind::Complex:
        st = errors::fail("cannot marshal type: " + v.typeName());
        break;
    }
    if (container) path_.leave();
    --depth_;
    return st;
  }

  yaml_emitter_t em_;
  std::string out_;
  int depth_ = 0;
  value::NestingPath path_;  // the containers being written, to tell a cycle from depth
  bool tooLarge_ = false;    // the output passed kMaxTextSize
  std::string token_;
  bool quotedEndsInBreak_ = false, literalHasBreak_ = false;
  std::vector<std::pair<std::string, std::string>> verbatim_;  // placeholder, text
};

}  // namespace

errors::Result<std::string> writeThroughEmitter(const Value& v) { return Emitter().document(v); }

errors::Result<std::string> toYaml(const Value& v) {
  if (auto direct = writeDirect(v)) return std::move(*direct);
  return writeThroughEmitter(v);
}

}  // namespace yaml
