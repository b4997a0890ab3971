#include "yaml/writer_direct.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "value/format.h"
#include "value/limits.h"
#include "yaml/key_sort.h"
#include "yaml/resolve.h"

namespace yaml {
namespace {

using value::Kind;
using value::Value;

// The emitter folds plain and quoted scalars at spaces past this column.
constexpr size_t kWidth = 80;
// The emitter writes longer keys in the "? " form.
constexpr size_t kSimpleKey = 128;
// Deeper values go to the emitter, which also enforces the depth limit.
constexpr int kMaxDirectDepth = 200;

bool safeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '/' || c == '-' || c == ' ';
}

// Characters that are no indicator after the first one ("--flag", "(.*):9100", "/$2"); a
// colon only when no space or end follows it.
bool safeInner(std::string_view s, size_t i) {
  char c = s[i];
  if (safeChar(c) || c == '$' || c == '(' || c == ')' || c == '*' || c == '=' || c == '+')
    return true;
  return c == ':' && i + 1 < s.size() && s[i + 1] != ' ';
}

class Direct {
 public:
  bool top(const Value& v) {
    if (v.kind() == Kind::List) return list(v.list(), 0, true);
    if (v.kind() == Kind::Map || v.kind() == Kind::AnyMap) return mapping(v, 0, true);
    return false;
  }
  std::string out;

 private:
  void indent(size_t n) { out.append(n, ' '); }

  // A text the emitter writes plain (or, when it reads back as another kind,
  // double-quoted) on one line, starting at `col`: printable ASCII without
  // indicators, inner spaces only where no fold can fall.
  bool text(std::string_view s, size_t col, bool key) {
    if (s.empty() || (key && s.size() > kSimpleKey)) return false;
    char first = s.front();
    if (first == ' ' || s.back() == ' ' || !safeChar(first)) return false;
    // "- " is an entry, and "---" or "..." open a text marks a document's edge.
    if (first == '-' && (s.size() == 1 || s[1] == ' ')) return false;
    if (s.starts_with("---") || s.starts_with("...")) return false;
    bool spaces = false;
    for (size_t i = 0; i < s.size(); ++i) {
      if (!safeInner(s, i)) return false;
      spaces = spaces || s[i] == ' ';
    }
    // Two spaces in a row, or a space past the width, are where the emitter may break.
    if (spaces && (col + s.size() + 2 > kWidth || s.find("  ") != std::string_view::npos))
      return false;
    bool plain = resolvePlain(s).kind == Resolved::Str && !isBase60Float(s);
    if (plain) {
      out += s;
    } else {
      out += '"';
      out += s;
      out += '"';
    }
    return true;
  }

  // A scalar at column `col`; false for kinds the emitter writes itself.
  bool scalar(const Value& v, size_t col, bool key) {
    switch (v.kind()) {
      case Kind::Null:
        out += "null";
        return true;
      case Kind::Bool:
        out += v.asBool() ? "true" : "false";
        return true;
      case Kind::Int: {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v.asInt());
        out.append(buf, r.ptr);
        return true;
      }
      case Kind::Uint: {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v.asUint());
        out.append(buf, r.ptr);
        return true;
      }
      case Kind::Float: {
        double f = v.asFloat();
        if (std::isnan(f))
          out += ".nan";
        else if (std::isinf(f))
          out += f > 0 ? ".inf" : "-.inf";
        else
          out += value::formatFloat(f, 'g', -1, v.goType() == value::GoType::Float32 ? 32 : 64);
        return true;
      }
      case Kind::String:
        return text(v.asString(), col, key);
      default:
        return false;
    }
  }

  static bool emptyContainer(const Value& v) {
    switch (v.kind()) {
      case Kind::List:
        return v.list().empty();
      case Kind::Map:
        return v.map().empty();
      case Kind::AnyMap:
        return v.anyMap().entries().empty();
      default:
        return false;
    }
  }
  static bool container(const Value& v) {
    return v.kind() == Kind::List || v.kind() == Kind::Map || v.kind() == Kind::AnyMap;
  }

  // The value after "key:" or "- " (the caller wrote that much, ending at `col`).
  bool value(const Value& v, size_t ind, size_t col, bool inSequence) {
    if (!container(v)) {
      out += ' ';
      if (!scalar(v, col + 1, false)) return false;
      out += '\n';
      return true;
    }
    if (emptyContainer(v)) {
      out += v.kind() == Kind::List ? " []\n" : " {}\n";
      return true;
    }
    if (inSequence) {
      // "- " then the first entry on the same line, the rest beneath it.
      out += ' ';
      return v.kind() == Kind::List ? list(v.list(), ind + 2, false) : mapping(v, ind + 2, false);
    }
    out += '\n';
    // A sequence under a key is not indented; a mapping is.
    return v.kind() == Kind::List ? list(v.list(), ind, true) : mapping(v, ind + 2, true);
  }

  bool list(const value::List& items, size_t ind, bool indentFirst) {
    if (++depth_ > kMaxDirectDepth) return false;
    if (items.empty()) {
      out += "[]\n";
    } else {
      bool firstItem = true;
      for (const Value& item : items) {
        if (out.size() > value::kMaxTextSize) return false;  // the emitter reports it
        if (!firstItem || indentFirst) indent(ind);
        firstItem = false;
        out += '-';
        if (!value(item, ind, ind + 1, true)) return false;
      }
    }
    --depth_;
    return true;
  }

  template <class Entries, class Less, class Key>
  bool entries(const Entries& all, Less less, Key key, size_t ind, bool indentFirst) {
    std::vector<const typename Entries::value_type*> sorted;
    sorted.reserve(all.size());
    for (auto& e : all) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](auto* a, auto* b) { return less(a->first, b->first); });
    bool firstEntry = true;
    for (auto* e : sorted) {
      if (out.size() > value::kMaxTextSize) return false;  // the emitter reports it
      if (!firstEntry || indentFirst) indent(ind);
      firstEntry = false;
      size_t start = out.size();
      if (!key(e->first, ind)) return false;
      out += ':';
      if (!value(e->second, ind, ind + (out.size() - start), false)) return false;
    }
    return true;
  }

  bool mapping(const Value& v, size_t ind, bool indentFirst) {
    if (++depth_ > kMaxDirectDepth) return false;
    bool ok;
    if (v.kind() == Kind::Map) {
      if (v.map().empty()) {
        out += "{}\n";
        --depth_;
        return true;
      }
      ok = entries(
          v.map(), textKeyLess,
          [this](const std::string& k, size_t col) { return text(k, col, true); }, ind,
          indentFirst);
    } else {
      const auto& all = v.anyMap().entries();
      if (all.empty()) {
        out += "{}\n";
        --depth_;
        return true;
      }
      ok = entries(
          all, keyLess,
          [this](const Value& k, size_t col) {
            // NaN keys and container keys are the emitter's.
            if (k.kind() == Kind::Float && std::isnan(k.asFloat())) return false;
            return scalar(k, col, true);
          },
          ind, indentFirst);
    }
    --depth_;
    return ok;
  }

  int depth_ = 0;
};

}  // namespace

std::optional<std::string> writeDirect(const Value& v) {
  Direct d;
  if (!d.top(v)) return std::nullopt;
  return std::move(d.out);
}

}  // namespace yaml
