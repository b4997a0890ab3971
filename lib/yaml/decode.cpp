/*
 * Turns YAML nodes into text, booleans, 64-bit integers and generic values for the header's
 * templates, and gathers the problems met. The decoders of the first three follow the node with
 * resolved(), settle null, then check the resolved kind before writing `out`; generic values are
 * left to toNestedValue. Problems go to the shared DecodeState instead of ending the walk, so the
 * caller must ask status() afterwards.
 */
#include "yaml/decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "value/format.h"
#include "yaml/base64.h"
#include "yaml/resolve.h"
#include "yaml/yaml.h"

namespace yaml {

void DecodeState::fail(const Node& at, std::string_view msg) {
  // A node reached twice (through an alias or merge) is reported once.
  std::string p = fmt::format("line {}: {}", at.line, msg);
  // Compares the finished text, so two different nodes on one line with the same message also
  // count as one problem.
  if (std::find(problems_.begin(), problems_.end(), p) == problems_.end())
    problems_.push_back(std::move(p));
}

errors::Status DecodeState::status() const {
  if (problems_.empty()) return {};
  std::string msg = "yaml: unmarshal errors:";
  for (const std::string& p : problems_) msg += "\n  " + p;
  return errors::fail(std::move(msg));
}

bool anyText(const value::Value& v, const TextTest& test) {
  switch (v.kind()) {
    case value::Kind::String:
      return test(v.asString());
    case value::Kind::List:
      for (const value::Value& e : v.list())
        if (anyText(e, test)) return true;
      return false;
    case value::Kind::Map:
      for (const auto& [k, e] : v.map())
        if (test(k) || anyText(e, test)) return true;
      return false;
    case value::Kind::AnyMap:
      for (const auto& [k, e] : v.anyMap().entries())
        if ((k.isString() ? test(k.asString()) : test(value::toString(k))) || anyText(e, test))
          return true;
      return false;
    // Other kinds hold no text as values, though as AnyMap keys they are tested in printed form.
    default:
      return false;
  }
}

namespace detail {
namespace {

// The tag a scalar resolves to, as messages name it.
Resolved resolvedKind(const Node& n) {
  if (n.isPlainImplicit()) return resolvePlain(n.value).kind;
  std::string_view tag = n.tag;
  if (tag.starts_with(kTagPrefix)) {
    std::string_view t = tag.substr(kTagPrefix.size());
    // These tags do not force a kind; the text still decides. `!!int abc` gives Str and `!!float
    // 3` gives Int.
    if (t == "null" || t == "bool" || t == "int" || t == "float") return resolvePlain(n.value).kind;
  }
  return Resolved::Str;
}

// Whether the node carries the long form of tag "!!name", compared in place.
bool taggedAs(const Node& n, std::string_view name) {
  std::string_view t = n.tag;
  return t.size() == kTagPrefix.size() + name.size() && t.starts_with(kTagPrefix) &&
         t.ends_with(name);
}

std::string shownTag(const Node& n) {
  if (n.kind == NodeKind::Sequence) return "!!seq";
  if (n.kind == NodeKind::Mapping) return "!!map";
  if (!n.tag.empty() && n.tag != "!") return shortTag(n.tag);
  return std::string(shortTagName(resolvedKind(n)));
}

}  // namespace

bool isNull(const Node& n) {
  // The tag test matters because `!!int ~` also resolves to Null by its text, yet must not pass as
  // a null.
  return n.kind == NodeKind::Scalar && resolvedKind(n) == Resolved::Null &&
         (n.tag.empty() || taggedAs(n, "null"));
}

std::string mismatch(const Node& n, std::string_view goType) {
  if (n.kind != NodeKind::Scalar)
    return fmt::format("cannot unmarshal {} into {}", shownTag(n), goType);
  // Up to 10 bytes are shown whole; "abcdefghijk", with 11, becomes "abcdefg...".
  std::string shown = n.value.size() > 10 ? n.value.substr(0, 7) + "..." : n.value;
  return fmt::format("cannot unmarshal {} `{}` into {}", shownTag(n), shown, goType);
}

std::vector<const Node*> mergeSources(const Node& v, DecodeState& st) {
  const Node& r = v.resolved();
  if (r.kind == NodeKind::Mapping) return {&r};
  std::vector<const Node*> out;
  if (r.kind == NodeKind::Sequence) {
    // Earlier maps of a merge list win: apply them last.
    for (size_t i = r.children.size(); i-- > 0;) {
      const Node& m = r.children[i].resolved();
      // Stopping here leaves `out` shorter than the list, so the size test below rejects the whole
      // merge, not just this entry. An empty list passes that test and merges nothing.
      if (m.kind != NodeKind::Mapping) break;
      out.push_back(&m);
    }
    if (out.size() == r.children.size()) return out;
  }
  st.fail(r, "map merge requires map or sequence of maps as the value");
  return {};
}

void decodeScalar(const Node& n, std::string& out, DecodeState& st) {
  const Node& r = n.resolved();
  if (isNull(r)) return out.clear();
  if (r.kind != NodeKind::Scalar) return st.fail(r, mismatch(r, "string"));
  if (taggedAs(r, "binary")) {
    auto bytes = decodeBase64(r.value);
    if (!bytes) return st.fail(r, "!!binary value contains invalid base64 data");
    out = std::move(*bytes);
    return;
  }
  out = r.value;  // numbers and booleans keep the text as written ("1.10")
}

void decodeScalar(const Node& n, bool& out, DecodeState& st) {
  const Node& r = n.resolved();
  if (isNull(r)) {
    out = false;
    return;
  }
  Scalar s = r.kind == NodeKind::Scalar ? resolvePlain(r.value) : Scalar{};
  // resolvePlain sees only the text, so resolvedKind must confirm the kind: `!!str true` is
  // refused here although its text reads as a boolean.
  if (r.kind != NodeKind::Scalar || resolvedKind(r) != Resolved::Bool)
    return st.fail(r, mismatch(r, "bool"));
  out = s.b;
}

void decodeScalar(const Node& n, int64_t& out, DecodeState& st) {
  const Node& r = n.resolved();
  if (isNull(r)) {
    out = 0;
    return;
  }
  if (r.kind == NodeKind::Scalar) {
    Resolved k = resolvedKind(r);
    Scalar s = resolvePlain(r.value);
    if (k == Resolved::Int) {
      out = s.i;
      return;
    }
    // A float with an integral value fits; a fraction would be lost silently.
    if (k == Resolved::Float && std::isfinite(s.f) && s.f == std::trunc(s.f) &&
        std::fabs(s.f) < 9.2e18) {
      // The 9.2e18 bound lies just under 2^63 (about 9.223e18), beyond which this cast would be
      // undefined. 3.0 gives 3, while 3.5 falls through to the mismatch.
      out = int64_t(s.f);
      return;
    }
  }
  st.fail(r, mismatch(r, "int64"));
}

void decodeScalar(const Node& n, value::Value& out, DecodeState& st) {
  auto repeated = [&st](const Node& key, const value::Value& k) {
    value::Value one[] = {k};
    st.fail(key, "key " + value::sprintf("%#v", one) + " already set in map");
  };
  // Only strict decoding passes the callback, so a lenient one records no repeated keys.
  auto v = st.strict() ? toNestedValue(n, repeated) : toNestedValue(n);
  if (!v) {
    std::string msg = v.error().message();
    // status() puts its own "yaml: " in front of the collected problems, so the prefix is dropped
    // here to keep it from appearing again after the line number.
    if (msg.starts_with("yaml: ")) msg.erase(0, 6);
    return st.fail(n.resolved(), msg);
  }
  out = std::move(*v);
}

}  // namespace detail
}  // namespace yaml
