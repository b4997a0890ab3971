/*
 * Turns single YAML nodes into strings, bools, integers and free-form values, and builds the
 * errors for nodes that do not fit. The string, bool and integer decoders first call resolved(),
 * then test for null, then check the kind, and write the result last, so a mismatch leaves the
 * output untouched. The null test has to come before the kind check, because null gives the empty
 * value instead of an error.
 */
#include "state/decode_node.h"

#include <fmt/format.h>

#include "yaml/resolve.h"
#include "yaml/yaml.h"

namespace state::decoding {

namespace {

// What a scalar's text means, honouring quotes and the standard tags.
yaml::Resolved resolvedKind(const yaml::Node& n) {
  if (n.isPlainImplicit()) return yaml::resolvePlain(n.value).kind;
  std::string_view tag = n.tag;
  if (tag.starts_with(yaml::kTagPrefix)) {
    std::string_view t = tag.substr(yaml::kTagPrefix.size());
    // The tag only permits typing; the text still decides the kind. A quoted "5" tagged !!int
    // resolves as a number, while !!int on abc stays a string and so fails to decode as int64.
    if (t == "null" || t == "bool" || t == "int" || t == "float") return yaml::resolvePlain(n.value).kind;
  }
  return yaml::Resolved::Str;
}

// The decoders pass nodes that went through resolved(), so the default branch treats whatever is
// neither a sequence nor a mapping as a scalar.
std::string_view kindTag(const yaml::Node& n) {
  switch (n.kind) {
    case yaml::NodeKind::Sequence: return "!!seq";
    case yaml::NodeKind::Mapping: return "!!map";
    default: return yaml::shortTagName(resolvedKind(n));
  }
}

}  // namespace

errors::Error atLine(const yaml::Node& n, std::string_view msg) {
  return errors::New(fmt::format("yaml: unmarshal errors:\n  line {}: {}", n.line, msg));
}

// Only a scalar has one text to quote; a list given for a string reads "cannot unmarshal !!seq
// into string".
errors::Error mismatch(const yaml::Node& n, std::string_view type) {
  if (n.kind == yaml::NodeKind::Scalar)
    return atLine(n, fmt::format("cannot unmarshal {} `{}` into {}", kindTag(n), n.value, type));
  return atLine(n, fmt::format("cannot unmarshal {} into {}", kindTag(n), type));
}

bool isNull(const yaml::Node& n) {
  return n.kind == yaml::NodeKind::Scalar && resolvedKind(n) == yaml::Resolved::Null;
}

// A quoted "<<" is an ordinary key unless it carries the merge tag.
bool isMergeKey(const yaml::Node& k) {
  return k.kind == yaml::NodeKind::Scalar && k.value == "<<" &&
         (k.isPlainImplicit() || k.tag == std::string(yaml::kTagPrefix) + "merge");
}

errors::Status decode(const yaml::Node& n, std::string& out, const Options&) {
  const yaml::Node& r = n.resolved();
  if (isNull(r)) {
    out.clear();
    return {};
  }
  // Any scalar reads as its text: `version: 1.10` is the version "1.10".
  if (r.kind != yaml::NodeKind::Scalar) return errors::fail(mismatch(r, "string"));
  out = r.value;
  return {};
}

errors::Status decode(const yaml::Node& n, bool& out, const Options&) {
  const yaml::Node& r = n.resolved();
  if (isNull(r)) {
    out = false;
    return {};
  }
  if (r.kind != yaml::NodeKind::Scalar || resolvedKind(r) != yaml::Resolved::Bool)
    return errors::fail(mismatch(r, "bool"));
  out = yaml::resolvePlain(r.value).b;
  return {};
}

errors::Status decode(const yaml::Node& n, int64_t& out, const Options&) {
  const yaml::Node& r = n.resolved();
  if (isNull(r)) {
    out = 0;
    return {};
  }
  if (r.kind != yaml::NodeKind::Scalar || resolvedKind(r) != yaml::Resolved::Int)
    return errors::fail(mismatch(r, "int64"));
  out = yaml::resolvePlain(r.value).i;
  return {};
}

errors::Status decode(const yaml::Node& n, value::Value& out, const Options&) {
  auto v = yaml::toValue(n);
  if (!v) return errors::fail(v.error());
  out = std::move(*v);
  return {};
}

}  // namespace state::decoding
