#include "cases.h"

#include "fs/fs.h"
#include "model/environment.h"
#include "tmpl/context.h"
#include "tmpl/data.h"
#include "value/format.h"
#include "value/json_string.h"
#include "yaml/json_reader.h"
#include "yaml/resolve.h"
#include "yaml/yaml.h"

namespace tmplrender {

namespace {

const value::Value* field(const value::Value& m, std::string_view key) {
  if (m.kind() == value::Kind::AnyMap) return m.anyMap().findText(key);
  if (m.kind() == value::Kind::Map) {
    auto it = m.map().find(key);
    return it == m.map().end() ? nullptr : &it->second;
  }
  return nullptr;
}

std::string text(const value::Value& m, std::string_view key) {
  const value::Value* v = field(m, key);
  if (!v || v->isNil()) return "";
  return v->isString() ? v->asString() : value::toString(*v);
}

// The top level of plain data has text keys, as decoded values files do.
value::Value topLevel(const value::Value* v) {
  if (!v || v->kind() != value::Kind::AnyMap) return v ? *v : value::Value();
  value::Map m;
  for (const auto& [k, e] : v->anyMap().entries())
    m[k.isString() ? k.asString() : value::toString(k)] = e;
  return value::Value::FromMap(std::move(m));
}

// `key` of a case decoded from its own node, so top-level keys keep their text as written
// ("n", "yes", "1.0"), as a decoded values file's do.
value::Value topLevelAsWritten(const yaml::Node& item, std::string_view key,
                               const value::Value& fallback) {
  const yaml::Node& r = item.resolved();
  if (r.kind != yaml::NodeKind::Mapping) return topLevel(&fallback);
  for (size_t i = 0; i < r.pairCount(); ++i) {
    if (r.key(i).resolved().value != key) continue;
    auto v = yaml::toValue(r.val(i));
    return v ? *v : topLevel(&fallback);
  }
  return value::Value();
}

// A text field of a case as written: the reference reads these fields as text, so `on`,
// `n` and `0x1F` stay the words written; a null is the empty text.
std::string textAsWritten(const yaml::Node& node, const value::Value& item, std::string_view key) {
  const yaml::Node& r = node.resolved();
  for (size_t i = 0; r.kind == yaml::NodeKind::Mapping && i < r.pairCount(); ++i) {
    if (r.key(i).resolved().value != key) continue;
    const yaml::Node& v = r.val(i).resolved();
    if (v.kind != yaml::NodeKind::Scalar) break;
    if (v.isPlainImplicit() && yaml::resolvePlain(v.value).kind == yaml::Resolved::Null) return "";
    return v.value;
  }
  return text(item, key);
}

// Fills `c` from the fields of one case (`item`, decoded from `node`).
void assign(Case& c, const yaml::Node& node, const value::Value& item, const value::Value* values) {
  c.name = textAsWritten(node, item, "name");
  c.tmpl = textAsWritten(node, item, "template");
  c.data = topLevel(field(item, "data"));
  c.values = values ? *values : value::Value();
  c.envName = textAsWritten(node, item, "envName");
  c.ns = textAsWritten(node, item, "namespace");
  c.kind = textAsWritten(node, item, "kind");
  c.missingKey = textAsWritten(node, item, "missingkey");
  c.basePath = textAsWritten(node, item, "basePath");
}

// A case written as a plain mapping (no merge keys, no aliases) is decoded
// field by field, each once: its environment values straight from their node.
// Returns false for any other shape, which the whole-list path takes.
errors::Result<bool> readPlainCase(const yaml::Node& node, Case& c) {
  if (node.kind != yaml::NodeKind::Mapping) return false;
  for (const yaml::Node& child : node.children)
    if (child.kind == yaml::NodeKind::Alias || child.isMergeKey()) return false;
  value::Value item = value::Value::NewAnyMap();
  std::optional<value::Value> values;
  for (size_t i = 0; i < node.pairCount(); ++i) {
    auto key = yaml::toNestedValue(node.key(i));
    if (!key) return errors::fail(key.error());
    if (key->isList() || key->isAnyMapKind()) return false;
    if (key->isString() && key->asString() == "values") {
      auto v = yaml::toValue(node.val(i));
      if (!v) return errors::fail(v.error());
      values = std::move(*v);
      item.anyMap().set(*key, value::Value::Bool(true));
      continue;
    }
    auto v = yaml::toNestedValue(node.val(i));
    if (!v) return errors::fail(v.error());
    item.anyMap().set(std::move(*key), std::move(*v));
  }
  assign(c, node, item, values ? &*values : nullptr);
  return true;
}

// Case files written by programs are mostly JSON: those are read without the general scanner.
errors::Result<std::vector<yaml::Node>> readDocuments(std::string_view text) {
  if (std::optional<yaml::Node> json = yaml::readJson(text)) {
    std::vector<yaml::Node> docs;
    docs.push_back(std::move(*json));
    return docs;
  }
  return yaml::parseDocuments(text);
}

}  // namespace

errors::Result<std::vector<Case>> readCases(std::string_view yaml) {
  auto docs = readDocuments(yaml);
  if (!docs) return errors::fail(docs.error());
  std::vector<Case> cases;
  if (docs->empty()) return cases;
  const yaml::Node& listNode = (*docs)[0].resolved();
  if (listNode.kind == yaml::NodeKind::Sequence) {
    bool plain = true;
    for (const yaml::Node& itemNode : listNode.children) {
      Case c;
      auto ok = readPlainCase(itemNode, c);
      if (!ok) return errors::fail(ok.error());
      if (!*ok) {
        plain = false;
        break;
      }
      cases.push_back(std::move(c));
    }
    if (plain) return cases;
    cases.clear();
  }
  auto list = yaml::toValue((*docs)[0]);
  if (!list) return errors::fail(list.error());
  if (list->isNil()) return cases;
  if (!list->isList()) return errors::fail("cases must be a list");
  for (size_t i = 0; i < list->list().size(); ++i) {
    const value::Value& item = list->list()[i];
    const yaml::Node& itemNode = listNode.children[i];
    // Environment values keep their keys as written; plain data keys are read as the reference
    // reads them.
    const value::Value* values = field(item, "values");
    value::Value asWritten =
        values ? topLevelAsWritten(itemNode, "values", *values) : value::Value();
    Case c;
    assign(c, itemNode, item, values ? &asWritten : nullptr);
    cases.push_back(std::move(c));
  }
  return cases;
}

Outcome render(const Case& c) {
  tmpl::Context ctx;
  ctx.preRender = c.missingKey == "zero";
  ctx.basePath = c.basePath;
  ctx.readFile = [](const std::string& path) { return fs::readFile(path); };
  value::Value data = c.data;
  if (c.kind == "env") {
    model::Environment env{c.envName, std::nullopt};
    if (!c.values.isNil()) env.Values = c.values;
    data = tmpl::EnvironmentTemplateData(env, c.ns);
  }
  tmpl::RenderResult r = ctx.RenderTemplateToBuffer(c.tmpl, &data);
  Outcome o{c.name, std::move(r.output), "", false};
  if (r.error) {
    o.failed = true;
    o.error = r.error->message();
  }
  return o;
}

std::string toJsonLine(const Outcome& o) {
  std::string line =
      "{\"name\":" + value::jsonString(o.name) + ",\"output\":" + value::jsonString(o.output);
  if (!o.error.empty()) line += ",\"error\":" + value::jsonString(o.error);
  line += o.failed ? ",\"failed\":true}" : ",\"failed\":false}";
  return line;
}

}  // namespace tmplrender
