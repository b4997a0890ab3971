// One schema per record names every field once: its state-file key, the name
// templates see, how a later document's value joins an earlier one's and how a
// deep copy treats it. Decoding (through yaml::Schema), document merge, the
// template view and cloning are all derived from it, so a new field is one
// line in its record's table plus its use.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "value/value.h"
#include "yaml/decode.h"
#include "yaml/read_back.h"

namespace model {

// Merge rules: how a later document's value joins what the earlier ones gave.
// A field with none is never taken from a later document.
struct FillEmpty {};  // taken only while the earlier value is still the empty one
struct Append {};     // lists: the later entries follow the earlier ones
struct AddNew {};     // maps: entries under new names only; a known name keeps the earlier one
struct ByField {};    // records: merged field by field through their own schema
inline constexpr FillEmpty fillEmpty;
inline constexpr Append append;
inline constexpr AddNew addNew;
inline constexpr ByField byField;

// Copy rule: a plain C++ copy is deep already except for dynamic values, which
// share their lists and maps; those are copied as if written as YAML and read
// back, so the copy takes the shapes a freshly read file gives them.
struct Reread {};
inline constexpr Reread reread;

template <class R>
class Schema;

/// One field of record R; built by field(), inlined() or bookkeeping().
template <class R>
struct Field {
  std::optional<typename yaml::Schema<R>::Field> yaml;  // absent: not in the file
  std::string name;                                     // empty: not in the template view
  std::function<value::Value(const R&)> view;
  std::function<void(R& into, R&& from)> merge;  // empty: never taken from a later document
  std::function<bool(R& copy)> recopy;           // empty: the plain copy is deep; false: no copy
  /// The value's type in the reference's words ("list of text", "Hook");
  /// optional members read as their inner type, with `optional` set.
  std::function<std::string()> type;
  bool optional = false;
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class V>
struct IsMap<std::map<std::string, V>> : std::true_type {};

/// How templates see a member of type T; records go through their schema.
template <class T>
value::Value view(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value::Value::String(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return value::Value::Bool(v);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return value::Value::Int(v);
  } else if constexpr (std::is_same_v<T, value::Value>) {
    return v;
  } else if constexpr (IsOptional<T>::value) {
    return v ? view(*v) : value::Value();
  } else if constexpr (IsVector<T>::value) {
    value::List l;
    l.reserve(v.size());
    for (const auto& x : v) l.push_back(view(x));
    // Lists of records have no Go element type of their own here; they print
    // and range the same either way.
    constexpr bool text = std::is_same_v<typename T::value_type, std::string>;
    return value::Value::FromList(std::move(l),
                                  text ? value::GoType::String : value::GoType::Interface);
  } else if constexpr (IsMap<T>::value) {
    value::Map m;
    for (const auto& [k, x] : v) m.emplace(k, view(x));
    constexpr bool text = std::is_same_v<typename T::mapped_type, std::string>;
    return value::Value::FromMap(std::move(m),
                                 text ? value::GoType::String : value::GoType::Interface);
  } else {
    return schemaOf(static_cast<const T*>(nullptr)).view(v);
  }
}

/// T in the reference's words; a record by its type name without the package.
template <class T>
std::string typeText() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "text";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return "integer";
  } else if constexpr (std::is_same_v<T, value::Value>) {
    return "any";
  } else if constexpr (IsOptional<T>::value) {
    return typeText<typename T::value_type>();
  } else if constexpr (IsVector<T>::value) {
    return "list of " + typeText<typename T::value_type>();
  } else if constexpr (IsMap<T>::value) {
    return "mapping of name to " + typeText<typename T::mapped_type>();
  } else {
    const std::string& go = schemaOf(static_cast<const T*>(nullptr)).yaml().typeName();
    return go.substr(go.find('.') + 1);
  }
}

template <class R, class T, class Rule>
std::function<void(R&, R&&)> merger(T R::*m, Rule) {
  if constexpr (std::is_same_v<Rule, FillEmpty>) {
    return [m](R& into, R&& from) {
      if (into.*m == T{}) into.*m = std::move(from.*m);
    };
  } else if constexpr (std::is_same_v<Rule, Append>) {
    return [m](R& into, R&& from) {
      auto& to = into.*m;
      to.insert(to.end(), std::make_move_iterator((from.*m).begin()),
                std::make_move_iterator((from.*m).end()));
    };
  } else if constexpr (std::is_same_v<Rule, AddNew>) {
    return [m](R& into, R&& from) {
      for (auto& [k, v] : from.*m) (into.*m).try_emplace(k, std::move(v));
    };
  } else {
    static_assert(std::is_same_v<Rule, ByField>, "not a merge rule");
    return [m](R& into, R&& from) {
      schemaOf(static_cast<const T*>(nullptr)).merge(into.*m, std::move(from.*m));
    };
  }
}

template <class R, class T>
void applyRule(Field<R>& f, T R::*m, Reread) {
  static_assert(std::is_same_v<T, std::vector<value::Value>>, "only dynamic values are reread");
  f.recopy = [m](R& c) {
    for (value::Value& v : c.*m) {
      auto copied = yaml::readBackCopy(v);
      if (!copied) return false;
      v = std::move(*copied);
    }
    return true;
  };
}

template <class R, class T, class Rule>
void applyRule(Field<R>& f, T R::*m, Rule rule) {
  f.merge = merger(m, rule);
}

}  // namespace detail

/// A field of R under state-file key `key`, seen by templates as `name`, with
/// the merge and copy rules given after it (fillEmpty, append, addNew, byField, reread).
template <class R, class T, class... Rules>
Field<R> field(std::string key, std::string name, T R::*m, Rules... rules) {
  Field<R> f;
  f.yaml = yaml::field(std::move(key), m);
  f.name = std::move(name);
  f.view = [m](const R& r) { return detail::view(r.*m); };
  f.type = [] { return detail::typeText<T>(); };
  f.optional = detail::IsOptional<T>::value;
  (detail::applyRule(f, m, rules), ...);
  return f;
}

/// A record member whose keys are written directly in R's mapping; templates
/// see it as one field `name`, as Go shows an embedded struct.
template <class R, class S>
Field<R> inlined(std::string name, S R::*m) {
  Field<R> f;
  f.yaml = yaml::inlined(m);
  f.name = std::move(name);
  f.view = [m](const R& r) { return detail::view(r.*m); };
  f.type = [] { return detail::typeText<S>(); };
  return f;
}

/// A member that the file does not hold and templates do not see: per-run
/// bookkeeping, which a copy starts afresh (a new, empty object of its own).
template <class R, class T>
Field<R> bookkeeping(std::shared_ptr<T> R::*m) {
  Field<R> f;
  f.recopy = [m](R& c) {
    c.*m = std::make_shared<T>();
    return true;
  };
  return f;
}

template <class R>
class Schema {
 public:
  /// `goType` names the record in decoding messages ("state.HelmSpec"),
  /// `viewType` in templates (typeOf, printing).
  Schema(std::string goType, std::string viewType, std::vector<Field<R>> fields)
      : viewType_(std::move(viewType)),
        fields_(std::move(fields)),
        yaml_(std::move(goType), yamlFields()) {}

  /// Every field, in table order (bookkeeping ones included).
  const std::vector<Field<R>>& fields() const { return fields_; }
  /// The record's name in templates (typeOf, printing).
  const std::string& viewType() const { return viewType_; }

  /// The key table that yaml::decodeRecord and yaml::encodeRecord use.
  const yaml::Schema<R>& yaml() const { return yaml_; }

  /// Merges a later document's record into the earlier one, field by field.
  void merge(R& into, R&& from) const {
    for (const Field<R>& f : fields_)
      if (f.merge) f.merge(into, std::move(from));
  }

  /// The record as templates see it: its fields by name, in table order.
  value::Value view(const R& r) const {
    value::Record rec;
    rec.typeName = viewType_;
    rec.fields.reserve(fields_.size());
    for (const Field<R>& f : fields_)
      if (!f.name.empty()) rec.fields.emplace_back(f.name, f.view(r));
    return value::Value::FromRecord(std::move(rec));
  }

  /// Makes a plain C++ copy deep; false when a value needs the YAML round trip.
  bool recopy(R& copy) const {
    for (const Field<R>& f : fields_)
      if (f.recopy && !f.recopy(copy)) return false;
    return true;
  }

 private:
  std::vector<typename yaml::Schema<R>::Field> yamlFields() const {
    std::vector<typename yaml::Schema<R>::Field> out;
    for (const Field<R>& f : fields_)
      if (f.yaml) out.push_back(*f.yaml);
    return out;
  }

  std::string viewType_;
  std::vector<Field<R>> fields_;
  yaml::Schema<R> yaml_;
};

/// The decoding table of every record that has a schema (found by yaml::Codec).
template <class R>
requires requires(const R* r) { schemaOf(r); }
const yaml::Schema<R>& yamlSchema(const R* r) { return schemaOf(r).yaml(); }

}  // namespace model
