/*
 * Compares two sets of Kubernetes objects and yields a unified diff for each object that was
 * added, removed or changed. Manifests are split into keyed objects, matched by group, kind,
 * namespace and name, and each pair is written as YAML and compared line by line. Secrets are
 * masked only after that comparison, and the optional redaction runs last, on the finished diff
 * text.
 */
#include "diff/compare.h"

#include <map>
#include <optional>
#include <tuple>

#include "diff/unified.h"
#include "yaml/base64.h"
#include "yaml/yaml.h"

namespace diff {

std::string_view changeName(Change c) {
  switch (c) {
    case Change::Added:
      return "added";
    case Change::Removed:
      return "removed";
    case Change::Changed:
      break;
  }
  return "changed";
}

namespace {

using value::Value;

// The core API group is empty, so a custom resource that is also called Secret but has a group is
// not masked by field.
bool isSecret(const ObjectKey& k) { return k.group.empty() && k.kind == "Secret"; }

// The pointers lead into the given map, so writing through them changes it; they are valid only
// while the map lives and keeps its entries.
std::vector<std::pair<std::string, Value*>> textEntries(Value& map) {
  std::vector<std::pair<std::string, Value*>> out;
  if (map.kind() == value::Kind::Map) {
    for (auto& [k, v] : map.map()) out.emplace_back(k, &v);
  } else if (map.kind() == value::Kind::AnyMap) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : map.anyMap().entries())
      if (k.isString()) keys.push_back(k.asString());
    for (auto& k : keys) out.emplace_back(k, map.anyMap().findText(k));
  }
  return out;
}

std::string plainText(const Value& v, bool base64) {
  if (!v.isString()) return {};
  if (!base64) return v.asString();
  // Text that does not decode is used as it stands, so it can still be compared and checked.
  auto decoded = yaml::decodeBase64(v.asString());
  return decoded ? *decoded : v.asString();
}

// Masks the values of one field (data or stringData) of a Secret on both
// sides. A value that differs between the sides is marked so, which tells
// that the key changed without telling anything of the values.
void maskField(Value* before, Value* after, bool base64, const Options& opts) {
  auto side = [](Value* m) {
    return m ? textEntries(*m) : std::vector<std::pair<std::string, Value*>>{};
  };
  auto b = side(before), a = side(after);
  auto find = [](auto& entries, const std::string& k) -> Value* {
    for (auto& [key, v] : entries)
      if (key == k) return v;
    return nullptr;
  };
  auto holds = [&](Value* v) {
    // The check gets the decoded text, since a known secret would not be recognised in its base64
    // form.
    return v && opts.holdsSecret && opts.holdsSecret(plainText(*v, base64));
  };
  auto maskPair = [&](Value* old, Value* now) {
    // One side that holds a secret is enough to mask both, even when suppressSecrets is off.
    if (!opts.suppressSecrets && !holds(old) && !holds(now)) return;
    // Must be worked out before the writes below replace the values. With a mask of "***", data
    // going from "YQ==" to "Yg==" decodes to "a" and "b", and so shows as "*** (before)" and "***
    // (after)".
    bool differ = old && now && plainText(*old, base64) != plainText(*now, base64);
    if (old) *old = Value::String(differ ? opts.mask + " (before)" : opts.mask);
    if (now) *now = Value::String(differ ? opts.mask + " (after)" : opts.mask);
  };
  for (auto& [k, v] : b) maskPair(v, find(a, k));
  for (auto& [k, v] : a)
    if (!find(b, k)) maskPair(nullptr, v);
}

void maskSecrets(std::optional<Value>& before, std::optional<Value>& after, const Options& opts) {
  // Kubernetes keeps data in base64 and stringData as plain text, hence the flag for each field.
  for (auto [field, base64] : {std::pair{"data", true}, std::pair{"stringData", false}})
    maskField(before ? entryOf(*before, field) : nullptr, after ? entryOf(*after, field) : nullptr,
              base64, opts);
}

std::vector<std::string> yamlLines(const std::optional<Value>& v) {
  // A missing side gives no lines, so an added or removed object appears in full in the diff.
  if (!v) return {};
  auto text = yaml::toYaml(*v);
  return splitLines(
      text ? *text : std::string("# (not writable as YAML: ") + text.error().message() + ")\n");
}

std::string redactLines(const std::string& text, const Options& opts) {
  if (!opts.redact) return text;
  return opts.redact(text);
}

std::optional<ObjectChange> compareOne(const ObjectKey& key, const Value* deployed,
                                       const Value* upgrade, const Options& opts) {
  std::optional<Value> before, after;
  // Masking writes into the copies of a Secret, never into the caller's objects.
  if (deployed) before = isSecret(key) ? value::unsharedCopy(*deployed) : *deployed;
  if (upgrade) after = isSecret(key) ? value::unsharedCopy(*upgrade) : *upgrade;
  // Equality on the unmasked text: a change of a masked value still counts.
  auto rawBefore = yamlLines(before), rawAfter = yamlLines(after);
  // Only an object present on both sides can be dropped as unchanged; the result is then empty and
  // the caller reports nothing.
  if (deployed && upgrade && rawBefore == rawAfter) return std::nullopt;
  if (isSecret(key)) {
    maskSecrets(before, after, opts);
    rawBefore = yamlLines(before);
    rawAfter = yamlLines(after);
  }
  Change c = !deployed ? Change::Added : !upgrade ? Change::Removed : Change::Changed;
  return ObjectChange{key, c, redactLines(unifiedDiff(rawBefore, rawAfter, opts.context), opts)};
}

}  // namespace

std::vector<ObjectChange> compareObjects(const std::vector<Object>& deployed,
                                         const std::vector<Object>& upgrade, const Options& opts) {
  using Index =
      std::map<std::tuple<std::string, std::string, std::string, std::string>, const Object*>;
  auto indexOf = [](const std::vector<Object>& objs) {
    Index idx;
    // With duplicate keys try_emplace keeps the first object. The index points into the caller's
    // vectors, which outlive it.
    for (const auto& o : objs) idx.try_emplace({o.key.group, o.key.kind, o.key.ns, o.key.name}, &o);
    return idx;
  };
  const Index before = indexOf(deployed), after = indexOf(upgrade);
  auto findIn = [](const Index& idx, const ObjectKey& k) -> const Object* {
    auto it = idx.find({k.group, k.kind, k.ns, k.name});
    return it == idx.end() ? nullptr : it->second;
  };
  std::vector<ObjectChange> out;
  // Results follow the upgrade's order, with removed objects appended in deployed order. Deployed
  // A, B and upgrade B (edited), C give B changed, C added, A removed.
  for (const auto& o : upgrade) {
    const Object* old = findIn(before, o.key);
    if (auto c = compareOne(o.key, old ? &old->doc : nullptr, &o.doc, opts))
      out.push_back(std::move(*c));
  }
  for (const auto& o : deployed)
    if (!findIn(after, o.key))
      if (auto c = compareOne(o.key, &o.doc, nullptr, opts)) out.push_back(std::move(*c));
  return out;
}

errors::Result<std::vector<ObjectChange>> compareManifests(std::string_view deployed,
                                                           std::string_view upgrade,
                                                           std::string_view releaseNs,
                                                           const Options& opts) {
  // Both sides are split with the same releaseNs. If either fails, the error says which manifest
  // it was and nothing is compared.
  auto before = splitManifest(deployed, releaseNs);
  if (!before)
    return errors::fail(errors::Errorf("reading the deployed manifest: {}", before.error()));
  auto after = splitManifest(upgrade, releaseNs);
  if (!after)
    return errors::fail(errors::Errorf("reading the upgrade's manifest: {}", after.error()));
  return compareObjects(*before, *after, opts);
}

}  // namespace diff
