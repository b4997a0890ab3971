// Node trees to values, as Helm's YAML library decodes into interface{}:
// merge keys, tags, alias expansion limits and its error texts.
#include <algorithm>
#include <optional>
#include <string>

#include "value/format.h"
#include "yaml/base64.h"
#include "yaml/resolve.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

using value::Value;

// Expansion through aliases may not dominate decoding: the share of decoded
// nodes that come from alias expansion is bounded, more tightly for large
// documents, so that a few lines cannot expand into billions of values.
double allowedAliasRatio(int64_t decoded) {
  if (decoded <= 400000) return 0.99;
  if (decoded >= 4000000) return 0.10;
  return 0.99 - 0.89 * (double(decoded - 400000) / 3600000.0);
}

// An alias reached while the node it names is still being decoded.
errors::Error selfAlias(const Node& alias) {
  return errors::Error("yaml: anchor '" + alias.value + "' value contains itself");
}

errors::Error cannotDecode(const Node& n, std::string_view rtag, std::string_view tag) {
  return errors::Error(fmt::format("yaml: cannot decode {} `{}` as a {}", rtag, n.value, tag));
}

class Decoder {
 public:
  errors::Result<Value> decode(const Node& n);
  // The top-level mapping: text keys; problems with single keys are collected.
  errors::Result<Value> decodeTop(const Node& n);
  std::vector<std::string> unmarshalErrors;
  // When set, keys repeated within one mapping are reported here.
  std::function<void(const Node&, const Value&)> repeated;

 private:
  errors::Status count();
  errors::Result<Value> scalar(const Node& n);
  errors::Status mapping(const Node& n, Value& dst);
  errors::Status merge(const Node& n, Value& dst);
  errors::Result<std::optional<Value>> entryKey(const Value& dst, const Node& keyNode);
  void setEntry(Value& dst, const Node& k, Value key, Value v, value::AnyMap* written);

  // Collections being decoded, outermost first: an alias to one of them stands
  // inside the node it names (the reader may leave that for us to find).
  std::vector<const Node*> open_;
  bool isOpen(const Node* n) const {
    return std::find(open_.begin(), open_.end(), n) != open_.end();
  }

  int64_t decoded_ = 0;
  int64_t aliased_ = 0;
  int aliasDepth_ = 0;
};

errors::Status Decoder::count() {
  ++decoded_;
  if (aliasDepth_ > 0) ++aliased_;
  if (aliased_ > 100 && decoded_ > 1000 &&
      double(aliased_) / double(decoded_) > allowedAliasRatio(decoded_))
    return errors::fail("yaml: document contains excessive aliasing");
  return {};
}

errors::Result<Value> Decoder::scalar(const Node& n) {
  const std::string& tag = n.tag;
  if (n.isPlainImplicit()) return scalarValue(resolvePlain(n.value), n.value);
  if (!tag.starts_with(kTagPrefix)) return Value::String(n.value);  // "!", custom tags, quoted
  std::string_view want = std::string_view(tag).substr(kTagPrefix.size());
  if (want == "str" || want == "merge") return Value::String(n.value);
  if (want == "binary") {
    auto bytes = decodeBase64(n.value);
    if (!bytes) return errors::fail("yaml: !!binary value contains invalid base64 data");
    return Value::String(std::move(*bytes));
  }
  Scalar s = resolvePlain(n.value);
  std::string shown = shortTag(tag);
  if (want == "int") {
    if (s.kind == Resolved::Int || s.kind == Resolved::Uint) return scalarValue(s, n.value);
  } else if (want == "float") {
    if (s.kind == Resolved::Float) return scalarValue(s, n.value);
    if (s.kind == Resolved::Int) return Value::Float(double(s.i));
    if (s.kind == Resolved::Uint) return Value::Float(double(s.u));
  } else if (want == "bool") {
    if (s.kind == Resolved::Bool) return scalarValue(s, n.value);
  } else if (want == "null") {
    if (s.kind == Resolved::Null) return Value();
  } else if (want == "timestamp") {
    // Only a text that reads as a date or time fits; it stays text.
    if (s.kind == Resolved::Timestamp) return Value::String(n.value);
  } else {
    return Value::String(n.value);
  }
  Resolved shownKind = s.kind == Resolved::Timestamp ? Resolved::Str : s.kind;
  return std::unexpected(cannotDecode(n, shortTagName(shownKind), shown));
}

errors::Result<Value> Decoder::decode(const Node& n) {
  if (auto st = count(); !st) return std::unexpected(st.error());
  switch (n.kind) {
    case NodeKind::Alias: {
      if (isOpen(n.target)) return std::unexpected(selfAlias(n));
      ++aliasDepth_;
      auto v = decode(*n.target);
      --aliasDepth_;
      return v;
    }
    case NodeKind::Scalar:
      return scalar(n);
    case NodeKind::Sequence: {
      value::List items;
      items.reserve(n.children.size());
      open_.push_back(&n);
      for (const Node& c : n.children) {
        auto v = decode(c);
        if (!v) return v;
        items.push_back(std::move(*v));
      }
      open_.pop_back();
      return Value::FromList(std::move(items));
    }
    case NodeKind::Mapping: {
      Value m = Value::NewAnyMap();
      m.anyMap().reserve(n.pairCount());  // merge keys may bring more, or fewer
      open_.push_back(&n);
      if (auto st = mapping(n, m); !st) return std::unexpected(st.error());
      open_.pop_back();
      return m;
    }
  }
  return Value();
}

errors::Status Decoder::mapping(const Node& n, Value& dst) {
  // The keys this mapping writes itself; merged keys may repeat them.
  value::AnyMap written;
  for (size_t i = 0; i < n.pairCount(); ++i) {
    const Node& k = n.key(i).resolved();
    if (k.isMergeKey()) {
      if (auto st = merge(n.val(i), dst); !st) return st;
      continue;
    }
    // The key is read before its value: a bad key fails first, and under a
    // text-keyed mapping its value is never read at all.
    auto key = entryKey(dst, n.key(i));
    if (!key) return std::unexpected(key.error());
    if (!*key) continue;
    auto v = decode(n.val(i));
    if (!v) return std::unexpected(v.error());
    setEntry(dst, k, std::move(**key), std::move(*v), repeated ? &written : nullptr);
  }
  return {};
}

// Merged maps are applied where the merge key stands; of a list of maps, the
// earlier ones win, so they are applied last. Each map of the list is checked
// as it is applied, and an alias must name a map itself, not a list of them.
errors::Status Decoder::merge(const Node& n, Value& dst) {
  const Node& r = n.resolved();
  auto fail = [] {
    return errors::fail("yaml: map merge requires map or sequence of maps as the value");
  };
  auto one = [&](const Node& m) -> errors::Status {
    if (m.resolved().kind != NodeKind::Mapping) return fail();
    if (m.kind == NodeKind::Alias && isOpen(m.target)) return std::unexpected(selfAlias(m));
    if (m.kind == NodeKind::Alias) ++aliasDepth_;
    open_.push_back(&m.resolved());
    auto st = mapping(m.resolved(), dst);
    open_.pop_back();
    if (m.kind == NodeKind::Alias) --aliasDepth_;
    return st;
  };
  if (r.kind == NodeKind::Mapping || n.kind == NodeKind::Alias) return one(n);
  if (r.kind != NodeKind::Sequence) return fail();
  for (size_t i = r.children.size(); i-- > 0;)
    if (auto st = one(r.children[i]); !st) return st;
  return {};
}

// The key an entry is stored under; none when a text-keyed mapping has a key
// that is no text (recorded among the unmarshal errors).
errors::Result<std::optional<Value>> Decoder::entryKey(const Value& dst, const Node& keyNode) {
  const Node& k = keyNode.resolved();
  if (dst.kind() == value::Kind::Map) {
    if (k.kind != NodeKind::Scalar) {
      unmarshalErrors.push_back(fmt::format("line {}: cannot unmarshal !!{} into string", k.line,
                                            k.kind == NodeKind::Sequence ? "seq" : "map"));
      return std::optional<Value>();
    }
    // Text keys take the key as written; a null key is the empty text.
    bool null = k.isPlainImplicit() && resolvePlain(k.value).kind == Resolved::Null;
    return std::optional<Value>(Value::String(null ? std::string() : k.value));
  }
  auto key = decode(keyNode);
  if (!key) return std::unexpected(key.error());
  if (key->isList() || key->isAnyMapKind()) {
    value::Value one[] = {*key};
    return errors::fail("yaml: invalid map key: " + value::sprintf("%#v", one));
  }
  return std::optional<Value>(std::move(*key));
}

void Decoder::setEntry(Value& dst, const Node& k, Value key, Value v, value::AnyMap* written) {
  if (dst.kind() == value::Kind::Map) {
    dst.map()[key.asString()] = std::move(v);
    return;
  }
  if (written) {
    if (written->find(key))
      repeated(k, key);
    else
      written->set(key, Value());
  }
  dst.anyMap().set(std::move(key), std::move(v));
}

std::string shownValue(const Node& n) {
  if (n.value.size() > 10) return n.value.substr(0, 7) + "...";
  return n.value;
}

errors::Result<Value> Decoder::decodeTop(const Node& n) {
  const Node& r = n.resolved();
  if (r.kind == NodeKind::Scalar) {
    // The scalar is read as its tag says first: a text that does not fit the
    // tag fails as such, and a null (however written) is an empty map.
    auto v = scalar(r);
    if (!v) return v;
    if (v->isNil()) return Value::NilMap();
  }
  if (r.kind != NodeKind::Mapping) {
    std::string what;
    if (r.kind == NodeKind::Sequence) {
      what = "!!seq";
    } else if (r.tag == std::string(kTagPrefix) + "map" ||
               r.tag == std::string(kTagPrefix) + "seq") {
      what = shortTag(r.tag) + r.value;  // the reference prints these whole, without a gap
    } else {
      std::string tag =
          r.tag.empty() ? std::string(shortTagName(r.isPlainImplicit() ? resolvePlain(r.value).kind
                                                                       : Resolved::Str))
                        : shortTag(r.tag);
      what = tag + " `" + shownValue(r) + "`";
    }
    unmarshalErrors.push_back(
        fmt::format("line {}: cannot unmarshal {} into map[string]interface {{}}", r.line, what));
    return Value::NewMap();
  }
  Value m = Value::NewMap();
  if (auto st = count(); !st) return std::unexpected(st.error());
  open_.push_back(&r);
  if (auto st = mapping(r, m); !st) return std::unexpected(st.error());
  open_.pop_back();
  return m;
}

errors::Error collected(const std::vector<std::string>& errs) {
  std::string msg = "yaml: unmarshal errors:";
  for (auto& e : errs) msg += "\n  " + e;
  return errors::Error(std::move(msg));
}

}  // namespace

errors::Result<Value> toValue(const Node& node) {
  Decoder d;
  if (node.resolved().kind != NodeKind::Mapping) return d.decode(node);
  auto v = d.decodeTop(node);
  if (v && !d.unmarshalErrors.empty()) return std::unexpected(collected(d.unmarshalErrors));
  return v;
}

errors::Result<Value> toNestedValue(const Node& node) { return Decoder().decode(node); }

errors::Result<Value> toNestedValue(
    const Node& node, const std::function<void(const Node& key, const Value& k)>& repeated) {
  Decoder d;
  d.repeated = repeated;
  return d.decode(node);
}

errors::Result<Value> fromYaml(std::string_view text) {
  Reader r(text);
  r.deferSelfAliases();
  auto doc = r.next();
  if (!doc) return std::unexpected(doc.error());
  if (!*doc) return Value::NewMap();
  Decoder d;
  auto v = d.decodeTop(**doc);
  if (!v) return v;
  if (!d.unmarshalErrors.empty()) return std::unexpected(collected(d.unmarshalErrors));
  return v;
}

}  // namespace yaml
