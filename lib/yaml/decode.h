// Table-driven decoding of YAML mappings into C++ records.
//
// One Schema per record type lists its keys and the member each one fills;
// the same table serves lenient decoding (unknown keys ignored, a repeated key
// taken last), strict decoding (unknown and repeated keys rejected) and
// writing a record back as a value (for cloning through YAML). Problems are
// collected with their lines and reported together in the reference library's
// words:
//
//   yaml: unmarshal errors:
//     line 3: field foo not found in type state.HelmState
//     line 5: cannot unmarshal !!str `abc` into int64
//
// A record type R takes part by providing, in its own namespace,
//   const yaml::Schema<R>& yamlSchema(const R*);
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "errors/error.h"
#include "value/value.h"
#include "yaml/node.h"

namespace yaml {

/// The problems of one decoding, and whether it is strict.
class DecodeState {
 public:
  explicit DecodeState(bool strict, bool passOver = false) : strict_(strict), passOver_(passOver) {}
  bool strict() const { return strict_; }
  /// Skimming passes over the keys it does not need instead of checking them.
  bool passesOver() const { return passOver_; }
  /// Records "line N: msg" for the node's line.
  void fail(const Node& at, std::string_view msg);
  /// Success, or every recorded problem in one error.
  errors::Status status() const;

 private:
  bool strict_;
  bool passOver_;
  std::vector<std::string> problems_;
};

/// The keys one mapping has filled so far, for strict decoding's check of
/// repeated keys: a record's keys are few, so a short list does.
class SeenKeys {
 public:
  /// False when `key` was taken before.
  bool insert(const std::string& key) {
    for (size_t i = 0; i < count_; ++i)
      if (*at(i) == key) return false;
    if (count_ < kInline)
      inline_[count_] = &key;
    else
      more_.push_back(&key);
    ++count_;
    return true;
  }

 private:
  static constexpr size_t kInline = 16;
  const std::string* at(size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
  const std::string* inline_[kInline];
  std::vector<const std::string*> more_;
  size_t count_ = 0;
};

namespace detail {
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};
bool isNull(const Node& n);
/// "cannot unmarshal !!seq into T" / "cannot unmarshal !!str `abc` into T".
std::string mismatch(const Node& n, std::string_view goType);
/// The mappings a merge value names, in the order they are applied.
std::vector<const Node*> mergeSources(const Node& v, DecodeState& st);
void decodeScalar(const Node& n, std::string& out, DecodeState& st);
void decodeScalar(const Node& n, bool& out, DecodeState& st);
void decodeScalar(const Node& n, int64_t& out, DecodeState& st);
void decodeScalar(const Node& n, value::Value& out, DecodeState& st);
}  // namespace detail

template <class R>
class Schema;

/// A test of one text, for anyText.
using TextTest = std::function<bool(std::string_view)>;
/// True when a text below `v` passes `test`: texts, and map keys (keys of
/// other kinds as they print).
bool anyText(const value::Value& v, const TextTest& test);

/// How one member type is read and written; records go through their Schema.
/// anyText(v, test) looks at every text that encode(v) would hold (and may
/// look at more, such as keys an inline record's fields overwrite).
template <class T>
struct Codec {
  static const auto& schema() { return yamlSchema(static_cast<const T*>(nullptr)); }
  static std::string goType() { return schema().typeName(); }
  static void decode(const Node& n, T& out, DecodeState& st) { schema().decode(n, out, st); }
  static void check(const Node& n, DecodeState& st) { schema().check(n, st); }
  static value::Value encode(const T& v) { return schema().encode(v); }
  static bool anyText(const T& v, const TextTest& t) { return schema().anyText(v, t); }
};

template <class T>
struct ScalarCodec {
  static void decode(const Node& n, T& out, DecodeState& st) { detail::decodeScalar(n, out, st); }
  static void check(const Node& n, DecodeState& st) {
    T v{};
    detail::decodeScalar(n, v, st);
  }
};
template <>
struct Codec<std::string> : ScalarCodec<std::string> {
  static std::string goType() { return "string"; }
  static value::Value encode(const std::string& s) { return value::Value::String(s); }
  static bool anyText(const std::string& s, const TextTest& t) { return t(s); }
};
template <>
struct Codec<bool> : ScalarCodec<bool> {
  static std::string goType() { return "bool"; }
  static value::Value encode(bool b) { return value::Value::Bool(b); }
  static bool anyText(bool, const TextTest&) { return false; }
};
template <>
struct Codec<int64_t> : ScalarCodec<int64_t> {
  static std::string goType() { return "int64"; }
  static value::Value encode(int64_t i) { return value::Value::Int64(i); }
  static bool anyText(int64_t, const TextTest&) { return false; }
};
template <>
struct Codec<value::Value> : ScalarCodec<value::Value> {
  static std::string goType() { return "interface {}"; }
  static value::Value encode(const value::Value& v) { return v; }
  static bool anyText(const value::Value& v, const TextTest& t) { return yaml::anyText(v, t); }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string goType() { return Codec<T>::goType(); }
  static void decode(const Node& n, std::optional<T>& out, DecodeState& st) {
    if (detail::isNull(n.resolved())) return out.reset();
    T v{};
    Codec<T>::decode(n, v, st);
    out = std::move(v);
  }
  static void check(const Node& n, DecodeState& st) {
    if (!detail::isNull(n.resolved())) Codec<T>::check(n, st);
  }
  static value::Value encode(const std::optional<T>& v) {
    return v ? Codec<T>::encode(*v) : value::Value();
  }
  static bool anyText(const std::optional<T>& v, const TextTest& t) {
    return v && Codec<T>::anyText(*v, t);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string goType() { return "[]" + Codec<T>::goType(); }
  static void decode(const Node& n, std::vector<T>& out, DecodeState& st) {
    const Node& r = n.resolved();
    out.clear();
    if (detail::isNull(r)) return;
    if (r.kind != NodeKind::Sequence) return st.fail(r, detail::mismatch(r, goType()));
    out.reserve(r.children.size());
    for (const Node& item : r.children) Codec<T>::decode(item, out.emplace_back(), st);
  }
  static void check(const Node& n, DecodeState& st) {
    const Node& r = n.resolved();
    if (detail::isNull(r)) return;
    if (r.kind != NodeKind::Sequence) return st.fail(r, detail::mismatch(r, goType()));
    for (const Node& item : r.children) Codec<T>::check(item, st);
  }
  /// check, and `out` takes as many (empty) entries as the list has.
  static void skim(const Node& n, std::vector<T>& out, DecodeState& st) {
    check(n, st);
    const Node& r = n.resolved();
    out.clear();
    if (r.kind == NodeKind::Sequence) out.resize(r.children.size());
  }
  static value::Value encode(const std::vector<T>& v) {
    value::List items;
    items.reserve(v.size());
    for (const T& x : v) items.push_back(Codec<T>::encode(x));
    return value::Value::FromList(std::move(items));
  }
  static bool anyText(const std::vector<T>& v, const TextTest& t) {
    for (const T& x : v)
      if (Codec<T>::anyText(x, t)) return true;
    return false;
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static std::string goType() { return "map[string]" + Codec<T>::goType(); }
  static void decode(const Node& n, std::map<std::string, T>& out, DecodeState& st) {
    const Node& r = n.resolved();
    out.clear();
    if (detail::isNull(r)) return;
    if (r.kind != NodeKind::Mapping) return st.fail(r, detail::mismatch(r, goType()));
    for (size_t i = 0; i < r.pairCount(); ++i) {
      std::string key;
      detail::decodeScalar(r.key(i), key, st);
      if (st.strict() && out.contains(key))
        st.fail(r.key(i), "key \"" + key + "\" already set in map");
      T v{};
      Codec<T>::decode(r.val(i), v, st);
      out.insert_or_assign(std::move(key), std::move(v));
    }
  }
  static void check(const Node& n, DecodeState& st) {
    const Node& r = n.resolved();
    if (detail::isNull(r)) return;
    if (r.kind != NodeKind::Mapping) return st.fail(r, detail::mismatch(r, goType()));
    std::set<std::string> seen;  // for strict decoding only
    for (size_t i = 0; i < r.pairCount(); ++i) {
      std::string key;
      detail::decodeScalar(r.key(i), key, st);
      if (st.strict() && !seen.insert(key).second)
        st.fail(r.key(i), "key \"" + key + "\" already set in map");
      Codec<T>::check(r.val(i), st);
    }
  }
  static value::Value encode(const std::map<std::string, T>& v) {
    value::Map m;
    for (auto& [k, x] : v) m.emplace(k, Codec<T>::encode(x));
    return value::Value::FromMap(std::move(m));
  }
  static bool anyText(const std::map<std::string, T>& v, const TextTest& t) {
    for (auto& [k, x] : v)
      if (t(k) || Codec<T>::anyText(x, t)) return true;
    return false;
  }
};

template <class R>
class Schema {
 public:
  struct Field {
    std::string key;  // empty for an inline record, whose keys stand in this mapping
    std::function<void(const Node& val, R& rec, DecodeState& st)> decode;
    // Reports what decode would report, keeping nothing.
    std::function<void(const Node& val, DecodeState& st)> check;
    // check; lists also take their length in empty entries (see Schema::skim).
    std::function<void(const Node& val, R& rec, DecodeState& st)> skim;
    std::function<value::Value(const R& rec)> encode;
    // Inline records only: offers a key to the inner schema; true when it took
    // it (a null record: only checked).
    std::function<bool(const Node& key, const Node& val, R* rec, DecodeState& st, SeenKeys& seen,
                       bool checkRepeat)>
        claim;
    std::function<void(const R& rec, value::Map& into)> encodeInto;
    // Codec::anyText of the member (an inline record's: of its fields); when
    // unset, the encoded value is looked at.
    std::function<bool(const R& rec, const TextTest& t)> anyText = {};
  };

  Schema(std::string goTypeName, std::vector<Field> fields)
      : type_(std::move(goTypeName)), fields_(std::move(fields)) {}

  /// Go's name of the record type, as messages show it ("state.HelmSpec").
  const std::string& typeName() const { return type_; }

  /// Fills `rec` from a mapping node (null leaves it unchanged); problems go to `st`.
  void decode(const Node& n, R& rec, DecodeState& st) const {
    const Node& r = n.resolved();
    if (detail::isNull(r)) return;
    if (r.kind != NodeKind::Mapping) return st.fail(r, detail::mismatch(r, type_));
    SeenKeys seen;
    decodePairs(r, &rec, st, seen, true);
  }
  /// Reports the problems that decode would report, and fills nothing.
  void check(const Node& n, DecodeState& st) const {
    const Node& r = n.resolved();
    if (detail::isNull(r)) return;
    if (r.kind != NodeKind::Mapping) return st.fail(r, detail::mismatch(r, type_));
    SeenKeys seen;
    decodePairs(r, nullptr, st, seen, true);
  }
  /// decode for a reader that needs only the keys in `whole`: every other key
  /// of this mapping is checked alike (the same problems) and leaves its
  /// member as it was, but for a list, which takes its length in empty
  /// entries (a list of an inline record is only checked).
  void skim(const Node& n, R& rec, DecodeState& st,
            const std::vector<std::string_view>& whole) const {
    const Node& r = n.resolved();
    if (detail::isNull(r)) return;
    if (r.kind != NodeKind::Mapping) return st.fail(r, detail::mismatch(r, type_));
    SeenKeys seen;
    decodePairs(r, &rec, st, seen, true, &whole);
  }

  /// Offers one key to this schema; true when a field (or an inline record)
  /// took it. A null record is only checked; keys outside `whole` (when
  /// given) are skimmed.
  bool claim(const Node& key, const Node& val, R* rec, DecodeState& st, SeenKeys& seen,
             bool checkRepeat = true, const std::vector<std::string_view>* whole = nullptr) const {
    const bool skimmed =
        whole && std::find(whole->begin(), whole->end(), key.value) == whole->end();
    for (const Field& f : fields_) {
      if (f.key.empty()) {
        // An inline record's keys are only checked when skimmed.
        if (f.claim(key, val, skimmed ? nullptr : rec, st, seen, checkRepeat)) return true;
        continue;
      }
      if (f.key != key.value) continue;
      if (checkRepeat && st.strict() && !seen.insert(f.key))
        st.fail(key, "field " + f.key + " already set in type " + type_);
      if (!rec)
        f.check(val, st);
      else if (skimmed)
        f.skim(val, *rec, st);
      else
        f.decode(val, *rec, st);
      return true;
    }
    return false;
  }

  /// The record as a map from key to value, every field present (absent optionals as null).
  value::Value encode(const R& rec) const {
    value::Map m;
    encodeInto(rec, m);
    return value::Value::FromMap(std::move(m));
  }
  /// Whether a text of encode(rec), its keys included, passes `t`.
  bool anyText(const R& rec, const TextTest& t) const {
    for (const Field& f : fields_) {
      if (!f.key.empty() && t(f.key)) return true;
      if (f.anyText) {
        if (f.anyText(rec, t)) return true;
      } else if (f.key.empty()) {
        value::Map m;
        f.encodeInto(rec, m);
        if (yaml::anyText(value::Value::FromMap(std::move(m)), t)) return true;
      } else if (yaml::anyText(f.encode(rec), t)) {
        return true;
      }
    }
    return false;
  }

  void encodeInto(const R& rec, value::Map& m) const {
    for (const Field& f : fields_) {
      if (f.key.empty())
        f.encodeInto(rec, m);
      else
        m.insert_or_assign(f.key, f.encode(rec));
    }
  }

 private:
  void decodePairs(const Node& r, R* rec, DecodeState& st, SeenKeys& seen, bool checkRepeat,
                   const std::vector<std::string_view>* whole = nullptr) const {
    for (size_t i = 0; i < r.pairCount(); ++i) {
      const Node& key = r.key(i).resolved();
      if (key.isMergeKey()) {
        // Merged keys may repeat the mapping's own: they are defaults, not duplicates.
        for (const Node* src : detail::mergeSources(r.val(i), st))
          decodePairs(*src, rec, st, seen, false, whole);
        continue;
      }
      if (key.kind != NodeKind::Scalar) {
        if (!(whole && st.passesOver())) st.fail(key, detail::mismatch(key, "string"));
        continue;
      }
      if (whole && st.passesOver() &&
          std::find(whole->begin(), whole->end(), key.value) == whole->end())
        continue;
      if (!claim(key, r.val(i), rec, st, seen, checkRepeat, whole) && st.strict())
        st.fail(key, "field " + key.value + " not found in type " + type_);
    }
  }

  std::string type_;
  std::vector<Field> fields_;
};

/// A key filling member `m` of R (text, bool, int64, optional, list, map, record, any value).
template <class R, class T>
typename Schema<R>::Field field(std::string key, T R::*m) {
  typename Schema<R>::Field f;
  f.key = std::move(key);
  f.decode = [m](const Node& n, R& rec, DecodeState& st) { Codec<T>::decode(n, rec.*m, st); };
  f.check = [](const Node& n, DecodeState& st) { Codec<T>::check(n, st); };
  f.skim = [m](const Node& n, R& rec, DecodeState& st) {
    if constexpr (detail::IsList<T>::value)
      Codec<T>::skim(n, rec.*m, st);
    else
      Codec<T>::check(n, st);
  };
  f.encode = [m](const R& rec) { return Codec<T>::encode(rec.*m); };
  f.anyText = [m](const R& rec, const TextTest& t) { return Codec<T>::anyText(rec.*m, t); };
  return f;
}

/// A record member whose keys are written directly in R's mapping.
template <class R, class S>
typename Schema<R>::Field inlined(S R::*m) {
  typename Schema<R>::Field f;
  f.claim = [m](const Node& key, const Node& val, R* rec, DecodeState& st, SeenKeys& seen,
                bool checkRepeat) {
    return Codec<S>::schema().claim(key, val, rec ? &(rec->*m) : nullptr, st, seen, checkRepeat);
  };
  f.encodeInto = [m](const R& rec, value::Map& into) {
    Codec<S>::schema().encodeInto(rec.*m, into);
  };
  f.anyText = [m](const R& rec, const TextTest& t) {
    return Codec<S>::schema().anyText(rec.*m, t);
  };
  return f;
}

/// A key with its own reading and writing, for members no codec fits.
template <class R>
typename Schema<R>::Field custom(std::string key,
                                 std::function<void(const Node&, R&, DecodeState&)> decode,
                                 std::function<value::Value(const R&)> encode) {
  typename Schema<R>::Field f;
  f.key = std::move(key);
  f.check = [decode](const Node& n, DecodeState& st) {
    R scratch{};
    decode(n, scratch, st);
  };
  f.skim = [check = f.check](const Node& n, R&, DecodeState& st) { check(n, st); };
  f.decode = std::move(decode);
  f.encode = std::move(encode);
  return f;
}

/// Decodes a document node into `out`, strictly or leniently.
template <class R>
errors::Status decodeRecord(const Node& doc, R& out, bool strict) {
  DecodeState st(strict);
  Codec<R>::decode(doc, out, st);
  return st.status();
}

/// decodeRecord for a reader that needs only the document's keys in `whole`
/// (see Schema::skim): it fails exactly when decodeRecord fails, alike.
template <class R>
errors::Status skimRecord(const Node& doc, R& out, bool strict,
                          const std::vector<std::string_view>& whole) {
  DecodeState st(strict);
  Codec<R>::schema().skim(doc, out, st, whole);
  return st.status();
}

/// decodeRecord of the document's keys in `whole` alone, leniently: every
/// other key is passed over unread, whatever it holds, so only a problem in
/// those keys (or a document that is no mapping) fails it.
template <class R>
errors::Status decodeOnly(const Node& doc, R& out, const std::vector<std::string_view>& whole) {
  DecodeState st(false, true);
  Codec<R>::schema().skim(doc, out, st, whole);
  return st.status();
}

/// Whether a text of encodeRecord(rec) passes `t` (without building it).
template <class R>
bool anyTextIn(const R& rec, const TextTest& t) {
  return Codec<R>::anyText(rec, t);
}

/// The record as a value, ready for toYaml.
template <class R>
value::Value encodeRecord(const R& rec) {
  return Codec<R>::encode(rec);
}

}  // namespace yaml
