// Table-driven decoding of YAML nodes into the state records. One key→field
// table per record serves both modes: strict rejects keys that name no field
// and keys given twice; lenient ignores the former and lets the later win.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "value/value.h"
#include "yaml/node.h"

namespace state::decoding {

struct Options {
  bool strict = false;
};

/// "yaml: unmarshal errors:\n  line N: MSG", the reader's form for records that do not fit.
errors::Error atLine(const yaml::Node& n, std::string_view msg);
/// The error for a node whose kind does not fit the target type.
errors::Error mismatch(const yaml::Node& n, std::string_view type);

bool isNull(const yaml::Node& n);

errors::Status decode(const yaml::Node& n, std::string& out, const Options&);
errors::Status decode(const yaml::Node& n, bool& out, const Options&);
errors::Status decode(const yaml::Node& n, int64_t& out, const Options&);
/// Any node, as templates see it (inline values).
errors::Status decode(const yaml::Node& n, value::Value& out, const Options&);

template <class T>
errors::Status decode(const yaml::Node& n, std::optional<T>& out, const Options& o) {
  const yaml::Node& r = n.resolved();
  if (isNull(r)) {
    out.reset();
    return {};
  }
  T v{};
  if (auto st = decode(r, v, o); !st) return st;
  out = std::move(v);
  return {};
}

template <class T>
errors::Status decode(const yaml::Node& n, std::vector<T>& out, const Options& o) {
  const yaml::Node& r = n.resolved();
  out.clear();
  if (isNull(r)) return {};
  if (r.kind != yaml::NodeKind::Sequence) return errors::fail(mismatch(r, "a list"));
  for (const auto& item : r.children) {
    T v{};
    if (auto st = decode(item, v, o); !st) return st;
    out.push_back(std::move(v));
  }
  return {};
}

template <class T>
errors::Status decode(const yaml::Node& n, std::map<std::string, T>& out, const Options& o) {
  const yaml::Node& r = n.resolved();
  out.clear();
  if (isNull(r)) return {};
  if (r.kind != yaml::NodeKind::Mapping) return errors::fail(mismatch(r, "a mapping"));
  for (size_t i = 0; i < r.pairCount(); ++i) {
    std::string key;
    if (auto st = decode(r.key(i), key, o); !st) return st;
    if (o.strict && out.contains(key))
      return errors::fail(atLine(r.key(i), "key \"" + key + "\" already set in map"));
    T v{};
    if (auto st = decode(r.val(i), v, o); !st) return st;
    out.insert_or_assign(std::move(key), std::move(v));
  }
  return {};
}

/// One key of a record and how its value is decoded into the record.
template <class R>
struct Field {
  std::string_view key;
  std::function<errors::Status(const yaml::Node&, R&, const Options&)> decode;
};

/// A field bound to a member: the usual table entry.
template <class R, class M>
Field<R> field(std::string_view key, M R::*member) {
  return {key, [member](const yaml::Node& n, R& r, const Options& o) {
            return decode(n, r.*member, o);
          }};
}

template <class R>
struct Table {
  std::string_view typeName;
  std::vector<Field<R>> fields;
};

bool isMergeKey(const yaml::Node& key);

/// Decodes a mapping into record `out` through its table. Merge keys ("<<")
/// apply the merged mappings where they stand.
template <class R>
errors::Status decodeRecord(const yaml::Node& n, R& out, const Table<R>& t, const Options& o) {
  const yaml::Node& r = n.resolved();
  if (isNull(r)) return {};
  if (r.kind != yaml::NodeKind::Mapping) return errors::fail(mismatch(r, t.typeName));
  std::set<std::string> seen;
  for (size_t i = 0; i < r.pairCount(); ++i) {
    const yaml::Node& k = r.key(i).resolved();
    if (isMergeKey(k)) {
      const yaml::Node& v = r.val(i).resolved();
      // Of a list of merged mappings the earlier ones win: apply them last.
      std::vector<const yaml::Node*> merged;
      if (v.kind == yaml::NodeKind::Sequence)
        for (auto it = v.children.rbegin(); it != v.children.rend(); ++it) merged.push_back(&*it);
      else
        merged.push_back(&v);
      for (const auto* m : merged) {
        if (m->resolved().kind != yaml::NodeKind::Mapping)
          return errors::fail(
              errors::New("yaml: map merge requires map or sequence of maps as the value"));
        if (auto st = decodeRecord(*m, out, t, Options{false}); !st) return st;
      }
      continue;
    }
    std::string key;
    if (auto st = decode(k, key, o); !st) return st;
    const Field<R>* f = nullptr;
    for (const auto& cand : t.fields)
      if (cand.key == key) f = &cand;
    if (!f) {
      if (o.strict)
        return errors::fail(atLine(k, "field " + key + " not found in type " + std::string(t.typeName)));
      continue;
    }
    if (o.strict && !seen.insert(key).second)
      return errors::fail(atLine(k, "field " + key + " already set in type " + std::string(t.typeName)));
    if (auto st = f->decode(r.val(i), out, o); !st) return st;
  }
  return {};
}

}  // namespace state::decoding
